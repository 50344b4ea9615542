#pragma once

// The table of local pages compiled into the executable: each asset's key and its bytes as one
// Brotli stream (RFC 7932). The build generates the table as constant data; nothing here allocates.

#include <cstdint>
#include <span>
#include <string_view>

namespace tk::assets {

struct AssetEntry {
    // The file's path below the frontend folder with a leading "/", e.g. "/index.html".
    std::string_view key;
    std::span<const uint8_t> compressed;
};

// Hash sources of one page's inline scripts, for a content security policy.
struct PageHashes {
    std::string_view key;
    std::span<const std::string_view> hashes;
};

struct AssetTable {
    // Sorted by key (byte order), so that find() can search it in place.
    std::span<const AssetEntry> entries;
    // Hash sources for the policy of every page, and per page. Both stay empty while no policy is set.
    std::span<const std::string_view> global_hashes;
    std::span<const PageHashes> page_hashes;

    // The entry stored under `key`, or nullptr. A binary search over the sorted entries.
    const AssetEntry* find(std::string_view key) const;
};

} // namespace tk::assets
