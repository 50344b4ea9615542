# fuzz_url_pattern: libFuzzer target for toolkit/url/pattern. Included from fuzz/CMakeLists.txt
# (clang only); toolkit_url itself is built with coverage instrumentation when TALVORO_BUILD_FUZZ is on.
add_executable(fuzz_url_pattern ${CMAKE_CURRENT_LIST_DIR}/url_pattern.cpp)
target_compile_options(fuzz_url_pattern PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_url_pattern PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_url_pattern PRIVATE toolkit_url)
talvoro_target_warnings(fuzz_url_pattern)
# The options file and dictionary go beside the binary, where libFuzzer runners look for them.
add_custom_command(TARGET fuzz_url_pattern POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${CMAKE_CURRENT_LIST_DIR}/url_pattern.options ${CMAKE_CURRENT_LIST_DIR}/url_pattern.dict
    $<TARGET_FILE_DIR:fuzz_url_pattern>)
