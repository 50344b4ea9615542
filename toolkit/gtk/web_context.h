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

    // The user has pressed a key in one of the context's pages for the first time. Spell checking starts
    // then, before the key reaches the page: its dictionaries take about 10 MiB in this process and hold
    // the main thread for tens of milliseconds while they load, which neither the start nor a day spent
    // only reading chats should pay.
    void first_key_pressed();

private:
    Application& m_app;
    GObjectPtr<WebKitWebContext> m_context;
    bool m_spelling_started = false;
};

} // namespace tk::gtk
