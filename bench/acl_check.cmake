# bench_acl_check: the access check against the program's rule set (Google Benchmark, Debian
# libbenchmark-dev). Included from bench/CMakeLists.txt; the rule set is compiled in from config/
# directly, so the benchmark needs neither the embedded assets nor the rest of the configuration.
find_package(benchmark REQUIRED)
add_executable(bench_acl_check
  ${CMAKE_CURRENT_LIST_DIR}/acl_check.cpp
  ${PROJECT_SOURCE_DIR}/config/access_rules.cpp)
target_compile_definitions(bench_acl_check PRIVATE TALVORO_HUB_HOST="${TALVORO_HUB_HOST}")
target_link_libraries(bench_acl_check PRIVATE toolkit_acl benchmark::benchmark)
talvoro_target_warnings(bench_acl_check)
