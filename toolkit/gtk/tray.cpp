#include "toolkit/gtk/tray.h"

#include "toolkit/application.h"
#include "toolkit/gtk/gobject_ptr.h"
#include "toolkit/gtk/session_bus.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

namespace tk::gtk {

namespace {

struct ItemData {
    Application* app;
    std::string id;
};

class Indicator final : public NativeTray {
public:
    Indicator(GObjectPtr<AppIndicator> indicator, GObjectPtr<GtkWidget> menu, GObjectPtr<GDBusConnection> bus)
        : m_indicator(std::move(indicator))
        , m_menu(std::move(menu))
        , m_bus(std::move(bus))
    {
        // The library reports each registration with a StatusNotifierWatcher, and the watcher leaving the bus.
        g_signal_connect(
            m_indicator.get(), APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(connection_changed_cb), &m_has_host);
    }
    ~Indicator() override
    {
        g_signal_handlers_disconnect_by_data(m_indicator.get(), &m_has_host);
        // Passive first: hosts drop the item at once instead of waiting for the name to vanish.
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        m_indicator.reset();
        if (m_menu) {
            gtk_widget_destroy(m_menu.get());
            m_menu.reset();
        }
        if (m_bus) {
            // The process ends right after clean-up: the withdrawal must be on the wire before it does,
            // unless the bus daemon has stopped reading.
            flush_within(m_bus.get(), std::chrono::milliseconds(1000));
        }
    }

    bool has_host() const override { return m_has_host; }

private:
    static void connection_changed_cb(AppIndicator*, gboolean connected, bool* has_host) { *has_host = connected; }

    GObjectPtr<AppIndicator> m_indicator;
    GObjectPtr<GtkWidget> m_menu;
    GObjectPtr<GDBusConnection> m_bus;
    // Until the first registration nobody shows the entry.
    bool m_has_host = false;
};

void item_activate_cb(GtkMenuItem* item, ItemData* data)
{
    // dbusmenu delivers "clicked" even for a disabled item; a disabled item chooses nothing.
    if (!gtk_widget_get_sensitive(GTK_WIDGET(item)))
        return;
    data->app->dispatch_menu_event(data->id);
}

} // namespace

Result<std::unique_ptr<NativeTray>> create_indicator(Application& app, const TrayDesc& desc)
{
    // Each copy of the program registers its own item.
    std::string id = app.config().identifier + "-" + std::to_string(getpid());
    // An empty icon name registers an item without an image; NULL would never register.
    // The library starts using its bus connection before its own request for it has finished; with the
    // connection already made, that race cannot leave the item unregistered. Without a bus the entry
    // still exists and registers nowhere, as on a desktop without a tray.
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    auto indicator = GObjectPtr<AppIndicator>::adopt(
        app_indicator_new(id.c_str(), desc.icon ? "image-missing" : "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator)
        return Error { "the tray entry could not be created" };
    if (desc.title)
        app_indicator_set_title(indicator.get(), desc.title->c_str());

    GObjectPtr<GtkWidget> menu_ref;
    if (desc.menu) {
        menu_ref = GObjectPtr<GtkWidget>::ref_sink(gtk_menu_new());
        GtkWidget* menu = menu_ref.get();
        for (const MenuItem& item : desc.menu->items) {
            GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
            gtk_widget_set_sensitive(widget, item.enabled);
            g_signal_connect_data(
                widget, "activate", G_CALLBACK(item_activate_cb), new ItemData { &app, item.id },
                [](gpointer owned, GClosure*) { delete static_cast<ItemData*>(owned); }, GConnectFlags(0));
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
            gtk_widget_show(widget);
        }
        app_indicator_set_menu(indicator.get(), GTK_MENU(menu));
    }
    app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    // The registration's answer comes through the main loop, after the entry below watches for it.
    return std::unique_ptr<NativeTray>(
        std::make_unique<Indicator>(std::move(indicator), std::move(menu_ref), std::move(bus)));
}

} // namespace tk::gtk
