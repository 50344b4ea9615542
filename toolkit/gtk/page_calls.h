#pragma once

#include <string>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tk {
class Application;
}

namespace tk::gtk {

// The host's script world: page calls arrive through its message handler, one world script per frame.
inline constexpr const char* host_world_name = "talvoro-host";
inline constexpr const char* host_message_handler = "talvoro";

// Adds the host world's one document-start script (its end of the page-call transport, then
// `more_world_scripts`, each on its own) and the world's message handler to a web view's content manager.
// Calls are attributed to the given window and web view labels, the host's own bookkeeping.
void install_page_call_handler(Application& app, WebKitUserContentManager* content, std::string window_label,
    std::string webview_label, const std::vector<std::string>& more_world_scripts = {});
void uninstall_page_call_handler(WebKitUserContentManager* content);

} // namespace tk::gtk
