# fuzz_call_router: libFuzzer on the call decoder and the access check (clang only). Run it from
# this folder so that it finds its options and dictionary:
#   fuzz_call_router -dict=call_router.dict -max_len=4096 corpus/
# The libraries it links are instrumented only when the whole build is, e.g. with
# CMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined.
add_executable(fuzz_call_router
  ${CMAKE_CURRENT_LIST_DIR}/call_router.cpp
  ${PROJECT_SOURCE_DIR}/config/access_rules.cpp)
target_compile_definitions(fuzz_call_router PRIVATE TALVORO_HUB_HOST="${TALVORO_HUB_HOST}")
target_compile_options(fuzz_call_router PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_call_router PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_call_router PRIVATE toolkit_core toolkit_acl)
talvoro_target_warnings(fuzz_call_router)
