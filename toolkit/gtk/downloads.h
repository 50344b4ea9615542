#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tk {
class Application;
}

namespace tk::gtk {

// Files the pages offer for download go straight to the user's Downloads folder, without a dialog, under
// a name that replaces nothing already there; a desktop notification says where each went, or that it failed.
void install_downloads(Application& app, WebKitWebContext* context);

// What a web view adds so that no download ends unsaid: link names the engine could not read are
// cleaned in the page before it reads them, and a document the view cannot show is downloaded, not dropped.
void watch_downloads(WebKitWebView* view);

} // namespace tk::gtk
