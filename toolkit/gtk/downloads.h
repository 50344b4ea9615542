#pragma once

#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tk {
class Application;
}

namespace tk::gtk {

// Files the pages offer for download go straight to the user's Downloads folder, without a dialog, under
// a name that replaces nothing already there; a desktop notification says where each went, or that it failed.
void install_downloads(Application& app, WebKitWebContext* context);

// What a web view adds so that no download ends unsaid: a document the view cannot show is downloaded,
// not dropped; and link names the engine could not read are cleaned in the page before it reads them, by
// this script in the host's world of every frame (the window adds it with its other world scripts).
void watch_downloads(WebKitWebView* view);
[[nodiscard]] std::string_view download_links_world_script();

} // namespace tk::gtk
