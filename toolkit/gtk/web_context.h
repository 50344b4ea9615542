#pragma once

#include "toolkit/gtk/gobject_ptr.h"

#include <string_view>

namespace tk {
class Application;
}

namespace tk::gtk {

// The scheme under which the host answers its own pages (WebKitGTK cannot intercept http).
inline constexpr std::string_view internal_scheme = "talvoro";

// The one web context of the process: persistent data folders named after the application identifier,
// persistent cookies, and the internal page scheme.
class WebContext {
public:
    explicit WebContext(Application& app);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    WebKitWebContext* get() const { return m_context.get(); }

    // A window's first page has finished loading (or failing). Spell checking starts then: loading its
    // dictionaries holds the main thread for tens of milliseconds, which the dashboard's start should
    // not wait for.
    void first_page_loaded();

private:
    Application& m_app;
    GObjectPtr<WebKitWebContext> m_context;
    bool m_spelling_started = false;
};

} // namespace tk::gtk
