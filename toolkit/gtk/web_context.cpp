#include "toolkit/gtk/web_context.h"

#include "toolkit/application.h"
#include "toolkit/gtk/downloads.h"
#include "toolkit/gtk/scheme_handler.h"
#include "toolkit/gtk/spelling.h"

#include <webkit2/webkit2.h>

namespace tk::gtk {

WebContext::WebContext(Application& app)
    : m_app(app)
{
    const std::string& id = app.config().identifier;
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    // The engine's memory-pressure monitor thread stays in this process, although its byte-at-a-time
    // reads of /proc/meminfo are most of an idle host's system calls and a quarter of its CPU: with
    // WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1 the engine (2.50) also starts the web and network
    // processes without their pressure handlers, ignoring any memory-pressure settings, and nothing in
    // the tree frees memory under pressure (bench/memory_pressure).
    auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
    m_context
        = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));

    // Without persistent storage cookies live in memory only, and the operator would log in every run.
    g_autofree char* cookie_file = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_web_context_get_cookie_manager(m_context.get()), cookie_file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    register_internal_scheme(m_app, m_context.get());
    install_downloads(m_app, m_context.get());
}

WebContext::~WebContext() = default;

void WebContext::first_key_pressed()
{
    if (m_spelling_started)
        return;
    m_spelling_started = true;
    enable_spell_checking(m_context.get());
}

} // namespace tk::gtk
