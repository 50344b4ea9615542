#pragma once

// Rules about addresses that every backend applies in the same way: what a page may open in the user's
// browser, and the origin a response is made for.

#include <string>
#include <string_view>

namespace tk {

// Ordinary web and mail addresses leave for the user's default handler; anything else a page asks to
// open in a new window (file:, javascript:, custom schemes) is dropped.
[[nodiscard]] bool opens_in_browser(std::string_view address);

// Whether `host` is the internal page's host or a name under it ("x.talvoro.localhost"), with or without
// a final dot: every such name resolves to this machine, so a request for one must never reach the network.
[[nodiscard]] bool is_internal_host(std::string_view host, std::string_view internal_host);

// The ASCII serialization of an address's origin; "null" when it does not parse or has an opaque origin.
[[nodiscard]] std::string origin_of(std::string_view address);

} // namespace tk
