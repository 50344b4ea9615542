/*
 * Picks a content type by comparing a key's extension with a small fixed table, one row after
 * another. The returned views refer to string literals, so they stay valid for the whole run.
 */
#include "toolkit/assets/content_type.h"

#include <array>
#include <utility>

namespace tk::assets {

namespace {

// The types a frontend folder holds in practice. Text types carry no charset parameter: pages declare
// their own, and the start page does.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types_by_extension = { {
    { "html", "text/html" },
    { "htm", "text/html" },
    { "css", "text/css" },
    { "js", "text/javascript" },
    { "mjs", "text/javascript" },
    { "json", "application/json" },
    { "txt", "text/plain" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "ico", "image/vnd.microsoft.icon" },
    { "woff2", "font/woff2" },
    { "wasm", "application/wasm" },
} };

// Only `a` is folded to lower case, so `b` must already be lower case, as the table's extensions
// are.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

std::string_view content_type_for_key(std::string_view key)
{
    // The folders are cut off first, so the dot in "/v1.2/readme" is not taken for the start of an
    // extension.
    size_t slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    // The last dot counts: "app.min.js" gives "js".
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = name.substr(dot + 1);
        for (const auto& [known, type] : types_by_extension) {
            if (equal_ignoring_ascii_case(extension, known))
                return type;
        }
    }
    return "application/octet-stream";
}

} // namespace tk::assets
