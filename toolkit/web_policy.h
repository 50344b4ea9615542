#pragma once

// Rules about addresses that every backend applies in the same way: what a page may open in the user's
// browser, and the origin a response is made for.

#include <string>
#include <string_view>

namespace tk {

// Ordinary web and mail addresses leave for the user's default handler; anything else a page asks to
// open in a new window (file:, javascript:, custom schemes) is dropped.
[[nodiscard]] bool opens_in_browser(std::string_view address);

// What made a top-level navigation happen, in the words of both engines.
enum class NavigationCause { LinkClicked, FormSubmitted, Redirect, BackForward, Reload, Other };

// Whether a top-level navigation goes to the user's default browser instead of the window: a link the
// user clicked that leaves the window's own origin (its home address's). The window keeps the dashboard;
// redirects, form posts and navigations by script are the page's own (a sign-in elsewhere goes on).
[[nodiscard]] bool leaves_for_browser(
    std::string_view target, std::string_view home_url, NavigationCause cause, bool user_gesture);

// Whether `host` is the internal page's host or a name under it ("x.talvoro.localhost"), with or without
// a final dot: every such name resolves to this machine, so a request for one must never reach the network.
[[nodiscard]] bool is_internal_host(std::string_view host, std::string_view internal_host);

// The ASCII serialization of an address's origin; "null" when it does not parse or has an opaque origin.
[[nodiscard]] std::string origin_of(std::string_view address);

} // namespace tk
