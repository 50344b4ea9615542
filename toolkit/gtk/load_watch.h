#pragma once

// The GTK side of load recovery: translates the web view's load events, the main document's HTTP status
// and GNetworkMonitor's reports into the core's rule (toolkit/load_recovery.h), and carries out its steps
// with one GLib timer.

#include <memory>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace tk::gtk {

class LoadWatch {
public:
    // Watches `view` until destroyed; `home_url` is the window's own address.
    static std::unique_ptr<LoadWatch> watch(WebKitWebView* view, std::string_view home_url);
    virtual ~LoadWatch() = default;
};

} // namespace tk::gtk
