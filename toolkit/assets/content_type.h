#pragma once

#include <string_view>

namespace tk::assets {

// The content type of an asset, from the extension of its key ("/index.html" gives "text/html").
// Keys without a known extension are served as "application/octet-stream".
[[nodiscard]] std::string_view content_type_for_key(std::string_view key);

} // namespace tk::assets
