# The hardening a Debian package is expected to have, as dpkg-buildflags gives it with hardening=+all
# (bookworm): stack protector, _FORTIFY_SOURCE=2, PIE, full RELRO with BIND_NOW. Beyond that set, the
# x86 control-flow protection (-fcf-protection) and stack clash protection, which later dpkg versions add.
# The program's code gets the control-flow landing pads, but not the ELF mark that asks the kernel to
# enforce them: the linker sets it only when every object has it, and Debian 12's C library start files
# (Scrt1.o, crti.o, crtn.o) have none. packaging/tests/check_deb.sh checks the packaged program.
#
# Off for the sanitizer build: AddressSanitizer does not see the checked copies of the string functions
# that _FORTIFY_SOURCE substitutes. Off for Windows, where the mingw-w64 build has hardening of its own.
if(WIN32 OR TALVORO_SANITIZE OR TALVORO_BUILD_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(_talvoro_hardening_default OFF)
else()
  set(_talvoro_hardening_default ON)
endif()
option(TALVORO_HARDENING "Build with the distribution's hardening flags" ${_talvoro_hardening_default})

if(TALVORO_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  # The checked functions need the optimiser to know the buffer sizes; without it glibc only warns.
  add_compile_definitions("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
