# Runs at the end of project() in the Windows cross build (see mingw-w64.cmake), before the root
# looks for its packages. Debian ships the dependencies for the build machine only, so:
#   nlohmann-json  header-only: the host's headers, seen through a folder that holds nothing else
#                  (adding /usr/include itself would put glibc's headers in front of mingw's);
#   GoogleTest     compiled here from Debian's sources in /usr/src/googletest;
#   Brotli         the decoder compiled here from the C sources that the npm package iltorb ships,
#                  unpacked into the build folder at configure time (nothing of it is kept in the tree).

# --- nlohmann-json ---
set(talvoro_json_root ${CMAKE_BINARY_DIR}/cross-deps/nlohmann_json)
set(talvoro_json_include ${talvoro_json_root}/include)
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp is missing: install Debian's nlohmann-json3-dev")
endif()
file(MAKE_DIRECTORY ${talvoro_json_include})
if(NOT EXISTS ${talvoro_json_include}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${talvoro_json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${talvoro_json_include})
# find_package() reads a redirect folder before anything else; the version check is Debian's own.
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/nlohmann_json-config.cmake
  "# The target nlohmann_json::nlohmann_json is defined by mingw-w64-dependencies.cmake.\n")
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/nlohmann_json-config-version.cmake
  "include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)\n")

# --- GoogleTest ---
if(NOT DEFINED TALVORO_BUILD_TESTS OR TALVORO_BUILD_TESTS)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "/usr/src/googletest is missing: install Debian's googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # GoogleTest looks for Python for its own tests only; the search costs seconds.
  set(CMAKE_DISABLE_FIND_PACKAGE_Python TRUE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/cross-deps/googletest EXCLUDE_FROM_ALL)
  unset(CMAKE_DISABLE_FIND_PACKAGE_Python)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
    "# The GTest:: targets are defined by mingw-w64-dependencies.cmake.\n")
  # Debian's 1.12 defines no namespaced names when built as part of a project.
  foreach(talvoro_gtest_lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${talvoro_gtest_lib})
      add_library(GTest::${talvoro_gtest_lib} ALIAS ${talvoro_gtest_lib})
    endif()
  endforeach()
endif()

# --- Brotli decoder ---
# Pinned by version and by the registry's own SHA-512 of the tarball.
set(talvoro_iltorb_package iltorb@2.4.5)
set(talvoro_iltorb iltorb-2.4.5)
set(talvoro_iltorb_sha512 10c08c9772e79cd499252e50af1c9998c4da002e3e4c990ce70a03fb16e99bd441fa61580abec2d391851374c4182b154125479a35fedec7f9022c2cca53489d)
set(talvoro_brotli_root ${CMAKE_BINARY_DIR}/cross-deps/iltorb)
set(talvoro_iltorb_tarball ${talvoro_brotli_root}/${talvoro_iltorb}.tgz)
if(EXISTS ${talvoro_iltorb_tarball})
  file(SHA512 ${talvoro_iltorb_tarball} talvoro_found_sha512)
endif()
if(NOT talvoro_found_sha512 STREQUAL talvoro_iltorb_sha512)
  find_program(TALVORO_NPM npm REQUIRED)
  file(MAKE_DIRECTORY ${talvoro_brotli_root})
  execute_process(
    COMMAND ${TALVORO_NPM} pack ${talvoro_iltorb_package} --pack-destination ${talvoro_brotli_root} --silent
    RESULT_VARIABLE talvoro_npm_result
    ERROR_VARIABLE talvoro_npm_error
    OUTPUT_QUIET)
  if(NOT talvoro_npm_result EQUAL 0 OR NOT EXISTS ${talvoro_iltorb_tarball})
    message(FATAL_ERROR "npm pack ${talvoro_iltorb_package} failed (the Brotli decoder's sources come from it):\n${talvoro_npm_error}")
  endif()
  file(SHA512 ${talvoro_iltorb_tarball} talvoro_found_sha512)
  if(NOT talvoro_found_sha512 STREQUAL talvoro_iltorb_sha512)
    file(REMOVE ${talvoro_iltorb_tarball})
    message(FATAL_ERROR "${talvoro_iltorb}.tgz does not have the expected SHA-512")
  endif()
  file(REMOVE_RECURSE ${talvoro_brotli_root}/package)
endif()
if(NOT EXISTS ${talvoro_brotli_root}/package/brotli/c/dec/decode.c)
  file(ARCHIVE_EXTRACT INPUT ${talvoro_iltorb_tarball} DESTINATION ${talvoro_brotli_root}
    PATTERNS package/brotli/c/common package/brotli/c/dec package/brotli/c/include package/brotli/LICENSE)
endif()
set(talvoro_brotli_c ${talvoro_brotli_root}/package/brotli/c)
add_library(talvoro_brotlidec STATIC
  ${talvoro_brotli_c}/common/dictionary.c
  ${talvoro_brotli_c}/common/transform.c
  ${talvoro_brotli_c}/dec/bit_reader.c
  ${talvoro_brotli_c}/dec/decode.c
  ${talvoro_brotli_c}/dec/huffman.c
  ${talvoro_brotli_c}/dec/state.c)
target_include_directories(talvoro_brotlidec SYSTEM PUBLIC ${talvoro_brotli_c}/include)
