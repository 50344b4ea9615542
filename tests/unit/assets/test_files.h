#pragma once

// The source files the embedded data are made from, read at test time (paths from CMake).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace talvoro::test {

inline std::vector<uint8_t> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline const std::vector<uint8_t>& start_page_source()
{
    static const std::vector<uint8_t> bytes = read_file(TALVORO_INDEX_HTML);
    return bytes;
}

} // namespace talvoro::test
