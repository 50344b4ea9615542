#pragma once

// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks
//
// Each function is an encoding callback: it takes a fixed-text piece of a pattern string (or a
// component of a URL to match) and returns it as the URL parser would write it, or fails.

#include "pattern_error.h"

#include "toolkit/url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
tk::url::URL create_a_dummy_url();

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
[[nodiscard]] Result<std::string> canonicalize_a_protocol(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
[[nodiscard]] Result<std::string> canonicalize_a_username(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
[[nodiscard]] Result<std::string> canonicalize_a_password(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
[[nodiscard]] Result<std::string> canonicalize_a_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
[[nodiscard]] Result<std::string> canonicalize_an_ipv6_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
[[nodiscard]] Result<std::string> canonicalize_a_port(
    std::string_view port_value, std::optional<std::string_view> protocol_value);
// The same as an encoding callback, which gets no protocol.
[[nodiscard]] Result<std::string> canonicalize_a_port(std::string_view port_value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
[[nodiscard]] Result<std::string> canonicalize_a_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
[[nodiscard]] Result<std::string> canonicalize_an_opaque_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
[[nodiscard]] Result<std::string> canonicalize_a_search(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
[[nodiscard]] Result<std::string> canonicalize_a_hash(std::string_view value);

} // namespace tk::url::pattern
