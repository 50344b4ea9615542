# fuzz_url_parse: libFuzzer target for toolkit/url. Included from fuzz/CMakeLists.txt (clang only).
# toolkit_url itself is built with coverage instrumentation when TALVORO_BUILD_FUZZ is on.
add_executable(fuzz_url_parse ${CMAKE_CURRENT_LIST_DIR}/url_parse.cpp)
target_compile_options(fuzz_url_parse PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_url_parse PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_url_parse PRIVATE toolkit_url)
talvoro_target_warnings(fuzz_url_parse)
# The options file and dictionary go beside the binary, where libFuzzer runners look for them.
add_custom_command(TARGET fuzz_url_parse POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${CMAKE_CURRENT_LIST_DIR}/url_parse.options ${CMAKE_CURRENT_LIST_DIR}/url_parse.dict
    $<TARGET_FILE_DIR:fuzz_url_parse>)
