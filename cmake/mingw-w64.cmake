# Cross build of the Windows program (x86-64) with Debian's mingw-w64, posix thread model.
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
# The win32 thread model has no std::thread or std::mutex, and GoogleTest does not build with it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVORO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVORO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVORO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVORO_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw-w64 tree only; programs (python3, npm, makensis) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TALVORO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise: the host's .pc files describe libraries the cross linker cannot use.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TALVORO_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Windows 10 declarations (DPI contexts); wide-character Win32 names everywhere.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
# -O2 rather than -O3: GCC 12 at -O3 reports false -Wrestrict errors inside libstdc++'s string code
# (GCC bug 105329), and -O2 compiles faster.
# (CMake's Windows-GNU defaults append -O3 to the _INIT values, so the cache entries are set here.)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
# Everything static, so the executables need no MinGW runtime DLL (libstdc++, libgcc, winpthread).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the Windows executables under wine (wine64 is the loader itself; /usr/bin/wine is a wrapper
# script that picks it), through wine-run.sh, which keeps their output in Unix line ends.
find_program(TALVORO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TALVORO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/bash ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${TALVORO_WINE64})
endif()

# What the cross build cannot take from the host's packages as the native build does (nlohmann-json's
# CMake package, GoogleTest, the Brotli decoder) is set up right after project() — see that file.
set(CMAKE_PROJECT_talvoro_chat_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-dependencies.cmake)
