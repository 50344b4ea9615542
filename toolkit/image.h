#pragma once

#include <cstdint>
#include <span>

namespace tk {

// An image kept as constant data of the executable: 8-bit R, G, B, A per pixel, rows top to bottom,
// alpha not premultiplied.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> rgba;
};

} // namespace tk
