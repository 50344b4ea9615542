/*
 * Finds an asset by binary search; the search may stop at a greater key, hence the final equality
 * check.
 */
#include "toolkit/assets/asset_table.h"

#include <algorithm>

namespace tk::assets {

const AssetEntry* AssetTable::find(std::string_view key) const
{
    auto it = std::lower_bound(
        entries.begin(), entries.end(), key, [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
    if (it == entries.end() || it->key != key)
        return nullptr;
    return &*it;
}

} // namespace tk::assets
