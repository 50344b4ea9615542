#pragma once

#include <string_view>

namespace tk::page {

// The general page API (window.__SHELL__), embedded from toolkit/page/shell-api.js at build time.
extern const std::string_view shell_api_js;

} // namespace tk::page
