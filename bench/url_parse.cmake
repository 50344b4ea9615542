# bench_url_parse: Google Benchmark (Debian: libbenchmark-dev) for toolkit/url.
# Included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(bench_url_parse ${CMAKE_CURRENT_LIST_DIR}/url_parse.cpp)
target_link_libraries(bench_url_parse PRIVATE toolkit_url benchmark::benchmark benchmark::benchmark_main)
talvoro_target_warnings(bench_url_parse)
