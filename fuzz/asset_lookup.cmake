# fuzz_asset_lookup: libFuzzer on the asset lookup and the internal-page responder, with the
# program's own embedded table (config/assets.cmake). Included from fuzz/CMakeLists.txt (clang only).
get_property(talvoro_fuzz_asset_sources GLOBAL PROPERTY TALVORO_ASSET_SOURCES)
if(NOT talvoro_fuzz_asset_sources)
  message(FATAL_ERROR "fuzz_asset_lookup needs the embedded asset sources of config/assets.cmake")
endif()
add_executable(fuzz_asset_lookup ${CMAKE_CURRENT_LIST_DIR}/asset_lookup.cpp ${talvoro_fuzz_asset_sources})
add_dependencies(fuzz_asset_lookup talvoro_config_generated)
target_compile_options(fuzz_asset_lookup PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_asset_lookup PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_asset_lookup PRIVATE toolkit_assets)
talvoro_target_warnings(fuzz_asset_lookup)
add_custom_command(TARGET fuzz_asset_lookup POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${CMAKE_CURRENT_LIST_DIR}/asset_lookup.options ${CMAKE_CURRENT_LIST_DIR}/asset_lookup.dict
    $<TARGET_FILE_DIR:fuzz_asset_lookup>)
