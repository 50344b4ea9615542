#include "toolkit/assets/lookup.h"

#include "toolkit/assets/brotli_decoder.h"
#include "toolkit/assets/content_type.h"
#include "toolkit/assets/text_decoding.h"

#include <array>
#include <optional>

namespace tk::assets {

namespace {

std::string as_key(std::string candidate)
{
    if (candidate.empty() || candidate.front() != '/')
        candidate.insert(candidate.begin(), '/');
    return candidate;
}

bool ends_with_html(std::string_view key)
{
    return key.ends_with(".html");
}

} // namespace

std::variant<Asset, AssetNotFound> lookup(const AssetTable& table, std::string_view path)
{
    // 1. One trailing "/" names the folder itself.
    if (path.ends_with('/'))
        path.remove_suffix(1);

    // 2. Percent-decode; bytes that do not form UTF-8 become U+FFFD.
    std::string decoded = utf8_replace_invalid(percent_decode(path));

    // 3. The empty path is the start page; otherwise drop one leading "/".
    if (decoded.empty())
        decoded = "index.html";
    else if (decoded.front() == '/')
        decoded.erase(decoded.begin());

    // 4. The candidates, in order. A stored stream that does not decompress counts as absent.
    const std::array<std::string, 4> candidates = {
        as_key(decoded),
        as_key(decoded + ".html"),
        as_key(decoded + "/index.html"),
        as_key("index.html"),
    };
    for (const std::string& key : candidates) {
        const AssetEntry* entry = table.find(key);
        if (!entry)
            continue;
        // 5. Decompress the whole stream into a new buffer.
        std::optional<std::vector<uint8_t>> bytes = decompress_brotli(entry->compressed);
        if (!bytes)
            continue;

        Asset asset;
        // 6. Pages are read as UTF-8 text. With no content security policy nothing else is changed.
        if (ends_with_html(key)) {
            std::string text = utf8_replace_invalid(*bytes);
            asset.bytes.assign(text.begin(), text.end());
        } else {
            asset.bytes = std::move(*bytes);
        }
        // 7. The content type follows from the key that was taken, so that every fallback to a page
        // is served as a page.
        asset.content_type = content_type_for_key(key);
        return asset;
    }
    return AssetNotFound { std::move(decoded) };
}

} // namespace tk::assets
