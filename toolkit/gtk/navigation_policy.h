#pragma once

// What the window lets its pages do with navigations and new windows: a clicked link that leaves the
// window's own origin, and a new window the user asked for, go to the user's default browser; a new
// window no user asked for is refused. Everything else stays in the window.

#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace tk::gtk {

void install_navigation_policy(WebKitWebView* view, std::string_view home_url);

} // namespace tk::gtk
