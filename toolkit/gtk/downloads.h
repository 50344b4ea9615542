#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tk {
class Application;
}

namespace tk::gtk {

// Files the pages offer for download go straight to the user's Downloads folder, without a dialog, under
// a name that replaces nothing already there; a desktop notification says where each went, or that it failed.
void install_downloads(Application& app, WebKitWebContext* context);

} // namespace tk::gtk
