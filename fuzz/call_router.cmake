# fuzz_call_router: libFuzzer on the call decoder and the access check. Included from
# fuzz/CMakeLists.txt (clang only), which instruments the libraries it links.
#   build/fuzz/bin/fuzz_call_router -dict=fuzz/call_router.dict -max_len=4096 -max_total_time=600 corpus/
add_executable(fuzz_call_router
  ${CMAKE_CURRENT_LIST_DIR}/call_router.cpp
  ${PROJECT_SOURCE_DIR}/config/access_rules.cpp)
target_compile_definitions(fuzz_call_router PRIVATE TALVORO_HUB_HOST="${TALVORO_HUB_HOST}")
target_compile_options(fuzz_call_router PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_call_router PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_call_router PRIVATE toolkit_core toolkit_acl)
talvoro_target_warnings(fuzz_call_router)
# The options file and dictionary go beside the binary, where libFuzzer runners look for them.
add_custom_command(TARGET fuzz_call_router POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${CMAKE_CURRENT_LIST_DIR}/call_router.options ${CMAKE_CURRENT_LIST_DIR}/call_router.dict
    $<TARGET_FILE_DIR:fuzz_call_router>)
