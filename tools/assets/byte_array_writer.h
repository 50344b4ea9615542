#pragma once

// Writes bytes as the initialiser of a C++ array, sixteen to a line, for the generated sources.

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <span>

namespace talvoro::tools {

inline void write_byte_array(std::ostream& out, std::span<const uint8_t> bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x,", bytes[i]);
        out << (i % 16 == 0 ? "    " : " ") << text;
        if (i % 16 == 15 || i + 1 == bytes.size())
            out << '\n';
    }
}

} // namespace talvoro::tools
