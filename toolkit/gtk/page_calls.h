#pragma once

#include <string>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tk {
class Application;
}

namespace tk::gtk {

// The host's script world: page calls leave a frame from there, through the function the web-process
// module defines in it, one world script per frame.
inline constexpr const char* host_world_name = "talvoro-host";

// Names the web-process module to the context's web processes. False, with the reason in `why`, when the
// module is not beside the program (no page call could reach the host).
bool load_web_process_module(WebKitWebContext* context, std::string& why);

// Adds the host world's one document-start script (its end of the page-call transport, then
// `more_world_scripts`, each on its own) to a web view's content manager.
void add_host_world_script(WebKitUserContentManager* content, const std::vector<std::string>& more_world_scripts = {});

// Answers the page calls of a web view's frames. Calls are attributed to the given window and web view
// labels, the host's own bookkeeping; the calling frame's address comes from the engine.
void install_page_call_handler(
    Application& app, WebKitWebView* view, std::string window_label, std::string webview_label);
void uninstall_page_call_handler(WebKitWebView* view);

} // namespace tk::gtk
