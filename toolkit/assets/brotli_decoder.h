#pragma once

// The one place that knows the Brotli decoder library, so that a build can swap it (the Windows build
// compiles the decoder from sources).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tk::assets {

// Decompresses `compressed`, which must be exactly one complete Brotli stream (RFC 7932): a truncated
// stream, a corrupt one or bytes after its end give nullopt. The buffer starts with a capacity of
// the compressed length and grows as the output needs.
[[nodiscard]] std::optional<std::vector<uint8_t>> decompress_brotli(std::span<const uint8_t> compressed);

} // namespace tk::assets
