# bench_url_pattern: Google Benchmark (Debian: libbenchmark-dev) for toolkit/url/pattern.
# Included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(bench_url_pattern ${CMAKE_CURRENT_LIST_DIR}/url_pattern.cpp)
target_link_libraries(bench_url_pattern PRIVATE toolkit_url benchmark::benchmark)
talvoro_target_warnings(bench_url_pattern)
