#include "toolkit/gtk/gtk_window.h"

#include "toolkit/application.h"
#include "toolkit/document_script.h"
#include "toolkit/gtk/background_timers.h"
#include "toolkit/gtk/downloads.h"
#include "toolkit/gtk/find_bar.h"
#include "toolkit/gtk/load_watch.h"
#include "toolkit/gtk/navigation_policy.h"
#include "toolkit/gtk/page_calls.h"
#include "toolkit/gtk/page_dialogs.h"
#include "toolkit/gtk/shortcuts.h"
#include "toolkit/gtk/web_context.h"
#include "toolkit/web_policy.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tk::gtk {

namespace {

GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image)
{
    if (image.rgba.size() < size_t(image.width) * image.height * 4 || image.width == 0)
        return nullptr;
    g_autoptr(GBytes) bytes = g_bytes_new_static(image.rgba.data(), image.rgba.size());
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height), int(image.width) * 4));
}

gboolean first_key_press_cb(GtkWidget* view, GdkEvent*, WebContext* context)
{
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(first_key_press_cb), context);
    // The state reaches the page before this key does, so the word being typed is checked too.
    context->first_key_pressed();
    return FALSE;
}

} // namespace

GtkNativeWindow::GtkNativeWindow(Application& app, std::string label)
    : m_app(app)
    , m_label(std::move(label))
{
}

Result<std::unique_ptr<NativeWindow>> GtkNativeWindow::create(
    Application& app, WebContext& context, const WindowDesc& desc, const PageScripts& scripts)
{
    std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(app, desc.label));

    // Scripts first, one per world: the host's own world (its transport end, the download-link cleaner),
    // then the page world's (the general page API, the plug-ins, the window's own).
    self->m_content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserContentManager* content = self->m_content.get();
    add_host_world_script(content, { std::string(download_links_world_script()) });
    std::string page_script = document_start_script(scripts, desc.init_scripts);
    if (!page_script.empty()) {
        auto script = GObjectPtr<WebKitUserScript>::adopt(webkit_user_script_new(page_script.c_str(),
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content, script.get());
    }

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    keep_timers_running_when_hidden(settings.get());
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
#endif
    // The dashboard plays its own alert for a new message in a freshly reloaded document that has seen
    // no user gesture; the engine's default policy would refuse it, and the operator would hear nothing.
    auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    self->m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
        "user-content-manager", content, "settings", settings.get(), "website-policies", policies.get(), nullptr));
    self->m_address = desc.url;
    install_page_call_handler(app, self->m_view, desc.label, desc.label);

    // The load starts before the window is even built: the dashboard's first request is what the user waits for.
    self->m_load_watch = LoadWatch::watch(self->m_view, desc.url);
    g_signal_connect(self->m_view, "key-press-event", G_CALLBACK(first_key_press_cb), &context);
    webkit_web_view_load_uri(self->m_view, desc.url.c_str());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->m_window = window;
    gtk_window_set_title(GTK_WINDOW(window), desc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), int(desc.inner_size.width), int(desc.inner_size.height));
    GdkGeometry geometry {};
    int hints = 0;
    if (desc.min_inner_size) {
        geometry.min_width = int(desc.min_inner_size->width);
        geometry.min_height = int(desc.min_inner_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (desc.max_inner_size) {
        geometry.max_width = int(desc.max_inner_size->width);
        geometry.max_height = int(desc.max_inner_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints)
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GdkWindowHints(hints));
    if (desc.icon) {
        if (auto icon = pixbuf_from(*desc.icon))
            gtk_window_set_icon(GTK_WINDOW(window), icon.get());
    }
    // The view sits under its find bar (Ctrl + F).
    gtk_container_add(GTK_CONTAINER(window), add_find_bar(self->m_view));

    GtkNativeWindow* raw = self.get();
    g_signal_connect(window, "destroy", G_CALLBACK(destroy_cb), raw);
    g_signal_connect(window, "window-state-event", G_CALLBACK(window_state_cb), raw);
    install_navigation_policy(self->m_view, desc.url);
    watch_downloads(self->m_view);
    install_shortcuts(window, self->m_view);
    self->m_page_dialogs = PageDialogs::watch(app, window, self->m_view, desc.label);
    g_signal_connect_swapped(self->m_view, "web-process-terminated",
        G_CALLBACK(+[](GtkNativeWindow* w) { w->web_process_terminated(); }), raw);

    gtk_widget_show(GTK_WIDGET(self->m_view));
    if (desc.visible) {
        gtk_widget_show(window);
        if (desc.focused)
            gtk_window_present(GTK_WINDOW(window));
    }
    return std::unique_ptr<NativeWindow>(std::move(self));
}

GtkNativeWindow::~GtkNativeWindow()
{
    m_load_watch.reset();
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        if (m_view) {
            g_signal_handlers_disconnect_by_data(m_view, this);
            uninstall_page_call_handler(m_view);
        }
        if (!m_destroyed)
            gtk_widget_destroy(m_window);
    }
}

void GtkNativeWindow::destroy_cb(GtkWidget*, GtkNativeWindow* self)
{
    self->m_destroyed = true;
    // The registry drops (and deletes) this window; nothing of it may be touched after this call.
    self->m_app.window_destroyed(self->m_label);
}

int GtkNativeWindow::window_state_cb(GtkWidget*, GdkEventWindowState* event, GtkNativeWindow* self)
{
    self->m_minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    return FALSE;
}

namespace {

// Reloading does nothing while no load has ever committed (a crash during the first load): then the
// window's own address is loaded again.
void bring_back(WebKitWebView* view, const std::string& address)
{
    if (webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view)))
        webkit_web_view_reload(view);
    else
        webkit_web_view_load_uri(view, address.c_str());
}

struct BringBack {
    GObjectPtr<WebKitWebView> view;
    std::string address;
};

} // namespace

void GtkNativeWindow::web_process_terminated()
{
    // A blank window would silently stop every notification: bring the page back (when, the core decides).
    auto delay = m_crash_backoff.delay_after_crash(CrashBackoff::Clock::now());
    if (delay.count() == 0) {
        bring_back(m_view, m_address);
        return;
    }
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(delay.count()),
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<BringBack*>(data);
            bring_back(pending->view.get(), pending->address);
            return G_SOURCE_REMOVE;
        },
        new BringBack { GObjectPtr<WebKitWebView>::ref(m_view), m_address },
        [](gpointer data) { delete static_cast<BringBack*>(data); });
}

bool GtkNativeWindow::is_visible() const
{
    return gtk_widget_get_visible(m_window);
}
bool GtkNativeWindow::is_minimized() const
{
    return m_minimized;
}
bool GtkNativeWindow::is_maximized() const
{
    return gtk_window_is_maximized(GTK_WINDOW(m_window));
}
bool GtkNativeWindow::is_focused() const
{
    return gtk_window_is_active(GTK_WINDOW(m_window));
}

Result<void> GtkNativeWindow::show()
{
    gtk_widget_show(m_window);
    return success();
}

Result<void> GtkNativeWindow::hide()
{
    gtk_widget_hide(m_window);
    return success();
}

Result<void> GtkNativeWindow::minimize()
{
    // Asked for before mapping, the window manager maps a hidden window straight into its minimised state.
    gtk_window_iconify(GTK_WINDOW(m_window));
    gtk_widget_show(m_window);
    return success();
}

Result<void> GtkNativeWindow::bring_to_front()
{
    // A request from the tray carries no input event; on X11 the server's current time stands in for the
    // user's timestamp, so the window manager does not treat it as focus stealing.
    guint32 timestamp = GDK_CURRENT_TIME;
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
#ifdef GDK_WINDOWING_X11
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        timestamp = gdk_x11_get_server_time(gdk_window);
#endif
    gtk_window_present_with_time(GTK_WINDOW(m_window), timestamp);
    return success();
}

Result<void> GtkNativeWindow::toggle_maximize()
{
    if (is_maximized())
        gtk_window_unmaximize(GTK_WINDOW(m_window));
    else
        gtk_window_maximize(GTK_WINDOW(m_window));
    return success();
}

std::string GtkNativeWindow::title() const
{
    const char* title = gtk_window_get_title(GTK_WINDOW(m_window));
    return title ? title : "";
}

double GtkNativeWindow::scale_factor() const
{
    return gtk_widget_get_scale_factor(m_window);
}

PhysicalSize GtkNativeWindow::inner_size() const
{
    int scale = gtk_widget_get_scale_factor(m_window);
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(m_view), &allocation);
    return { uint32_t(allocation.width * scale), uint32_t(allocation.height * scale) };
}

} // namespace tk::gtk
