#pragma once

// The eight component strings of a URL record as URL pattern matching reads them
// (https://urlpattern.spec.whatwg.org/#url-pattern-match, the steps after "Assert: url is a URL"),
// with ways to read some of them without building a string.

#include "part.h"
#include "url_pattern_init.h"

#include "toolkit/url/url.h"

#include <array>
#include <string>
#include <string_view>

namespace tk::url::pattern {

// Indexed by Component.
using ComponentValues = std::array<std::string, 8>;
using ComponentValuesView = std::array<std::string_view, 8>;

ComponentValuesView view_of(const ComponentValues& values);

// 1. Set protocol to url's scheme.
// 2. Set username to url's username.
// 3. Set password to url's password.
// 4. Set hostname to url's host, serialized, or the empty string if the value is null.
// 5. Set port to url's port, serialized, or the empty string if the value is null.
// 6. Set pathname to the result of URL path serializing url.
// 7. Set search to url's query or the empty string if the value is null.
// 8. Set hash to url's fragment or the empty string if the value is null.
ComponentValues component_values(const tk::url::URL& url);

// The serialized host, as a view into the URL when it holds the serialization already (a domain,
// an opaque or an empty host) and into `storage` otherwise (IP addresses).
std::string_view hostname_view(const tk::url::URL& url, std::string& storage);

// The serialized port, written into `buffer`.
std::string_view port_view(const tk::url::URL& url, std::array<char, 8>& buffer);

// Whether the URL path serialization of `url` equals `text` (Whole::Yes) or starts with it
// (Whole::No), compared segment by segment without building the serialization.
enum class Whole { No, Yes };
bool serialized_path_matches(const tk::url::URL& url, std::string_view text, Whole whole, IgnoreCase ignore_case);

} // namespace tk::url::pattern
