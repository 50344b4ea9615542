#pragma once

// The asset lookup behind the internal page address: from a request path to the asset's bytes and
// content type. Every lookup decompresses anew; nothing is cached.

#include "toolkit/assets/asset_table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tk::assets {

struct Asset {
    std::vector<uint8_t> bytes;
    std::string content_type;
};

// No candidate key was stored, or none of the stored ones decompressed. `path` is the request path
// after decoding, as the candidates were formed from it.
struct AssetNotFound {
    std::string path;
};

// Tries, in order, the path, the path + ".html", the path + "/index.html" and "index.html", each
// as a key with a leading "/"; an empty path or "/" asks for "index.html". `path` is the part of
// the request address after the internal page address, without query and fragment; it is
// percent-decoded here.
[[nodiscard]] std::variant<Asset, AssetNotFound> lookup(const AssetTable& table, std::string_view path);

} // namespace tk::assets
