#include "toolkit/gtk/gtk_backend.h"

#include "toolkit/application.h"
#include "toolkit/gtk/gtk_window.h"
#include "toolkit/gtk/modal_dialogs.h"
#include "toolkit/gtk/page_calls.h"
#include "toolkit/gtk/tray.h"
#include "toolkit/platform.h"

#include <gtk/gtk.h>

namespace tk::gtk {

extern const std::string_view transport_page_js;

GtkBackend::GtkBackend() = default;

GtkBackend::~GtkBackend()
{
    m_loop_gone = true;
}

Result<void> GtkBackend::assemble(Application& app)
{
    m_app = &app;
    // The desktop knows us by the application identifier: window class, .desktop file, notifications.
    g_set_prgname(app.config().identifier.c_str());
    g_set_application_name(app.config().product_name.c_str());
    gdk_set_program_class(app.config().identifier.c_str());
    // Before GTK, the tray or the notifier can have GLib make the shared bus connection.
    m_shared_bus = std::make_unique<SharedSessionBus>();

    // GTK gets no arguments: the program takes none. gtk_init_check prints nothing when it fails.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        const char* wayland = g_getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            return Error { "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)" };
        return Error { std::string("cannot open the display \"") + (display ? display : wayland) + "\"" };
    }
#ifdef NDEBUG
    // These variables make the engine open an inspector server without authentication, through which
    // anyone reaching the address could run script in our pages, the host's own included.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif
    close_windows_past_their_modal_dialogs();
    m_web_context = std::make_unique<WebContext>(app);
    // Without its module no page call reaches the host, and the dashboard would never notify anyone.
    std::string missing;
    if (!load_web_process_module(m_web_context->get(), missing))
        return Error { missing };
    m_notifier = std::make_unique<Notifier>(app.config().product_name, app.config().identifier);
    return success();
}

void GtkBackend::run(std::function<void()> on_ready)
{
    auto* ready = new std::function<void()>(std::move(on_ready));
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    m_loop_running = true;
    if (!m_stop_requested)
        gtk_main();
    m_loop_running = false;
    m_loop_gone = true;
}

bool GtkBackend::post(std::function<void()> task)
{
    if (m_loop_gone)
        return false;
    auto* queued = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
}

void GtkBackend::stop()
{
    m_stop_requested = true;
    if (m_loop_running && gtk_main_level() > 0) {
        gtk_main_quit();
        // A print dialog may be running its own loop inside ours: the exit is never held by it.
        cancel_modal_dialogs();
    }
}

Result<std::unique_ptr<NativeWindow>> GtkBackend::create_window(const WindowDesc& desc, const PageScripts& scripts)
{
    return GtkNativeWindow::create(*m_app, *m_web_context, desc, scripts);
}

Result<std::unique_ptr<NativeTray>> GtkBackend::create_tray(const TrayDesc& desc)
{
    return create_indicator(*m_app, desc);
}

Result<void> GtkBackend::show_notification(DesktopNotification notification)
{
    m_notifier->show(std::move(notification));
    return success();
}

void GtkBackend::withdraw_notification(const std::string& tag)
{
    m_notifier->withdraw(tag);
}

std::string GtkBackend::page_transport_script() const
{
    return std::string(transport_page_js);
}

std::string GtkBackend::internal_page_address() const
{
    return std::string(internal_scheme) + "://localhost";
}

} // namespace tk::gtk

namespace tk {

std::unique_ptr<Backend> make_platform_backend()
{
    return std::make_unique<gtk::GtkBackend>();
}

} // namespace tk
