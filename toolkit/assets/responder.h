#pragma once

// The answer to a request under the internal page address, independent of the web view that asked.
// The backends translate it into their engine's response object.

#include "toolkit/assets/asset_table.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tk::assets {

using Header = std::pair<std::string, std::string>;

struct Response {
    int status = 0;
    std::vector<Header> headers;
    std::vector<uint8_t> body;
};

// Answers `request_url` (the full address the engine reports) from `table`.
// `internal_page_address` is the origin the host serves, e.g. "talvoro://localhost";
// `window_origin` is the origin of the window that made the request, as the engine reports it, and
// is sent back as Access-Control-Allow-Origin. `extra_headers` are added to every found asset.
// Found: 200 with Content-Type, Access-Control-Allow-Origin, the extra headers and the bytes.
// Not found: 500, text/plain, "asset not found: " + the decoded path.
[[nodiscard]] Response respond(const AssetTable& table, std::string_view request_url,
    std::string_view internal_page_address, std::string_view window_origin, std::span<const Header> extra_headers = {});

// The path that respond() looks up: `request_url` cut at the first "?" or "#", then whatever follows
// `internal_page_address` when it begins with "/"; the empty path otherwise.
[[nodiscard]] std::string_view request_path(std::string_view request_url, std::string_view internal_page_address);

} // namespace tk::assets
