#include "toolkit/gtk/tray.h"

#include "toolkit/application.h"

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
    Indicator(AppIndicator* indicator, GtkWidget* menu, GDBusConnection* bus)
        : m_indicator(indicator)
        , m_menu(menu)
        , m_bus(bus)
    {
    }
    ~Indicator() override
    {
        // Passive first: hosts drop the item at once instead of waiting for the name to vanish.
        app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(m_indicator);
        if (m_menu) {
            gtk_widget_destroy(m_menu);
            g_object_unref(m_menu);
        }
        if (m_bus) {
            // The process ends right after clean-up: the withdrawal must be on the wire before it does.
            g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }

private:
    AppIndicator* m_indicator;
    GtkWidget* m_menu;
    GDBusConnection* m_bus;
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
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    AppIndicator* indicator = app_indicator_new(id.c_str(), desc.icon ? "image-missing" : "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) {
        g_clear_object(&bus);
        return Error { "the tray entry could not be created" };
    }
    if (desc.title)
        app_indicator_set_title(indicator, desc.title->c_str());

    GtkWidget* menu = nullptr;
    if (desc.menu) {
        menu = gtk_menu_new();
        g_object_ref_sink(menu);
        for (const MenuItem& item : desc.menu->items) {
            GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
            gtk_widget_set_sensitive(widget, item.enabled);
            g_signal_connect_data(widget, "activate", G_CALLBACK(item_activate_cb), new ItemData { &app, item.id },
                [](gpointer owned, GClosure*) { delete static_cast<ItemData*>(owned); }, GConnectFlags(0));
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
            gtk_widget_show(widget);
        }
        app_indicator_set_menu(indicator, GTK_MENU(menu));
    }
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return std::unique_ptr<NativeTray>(std::make_unique<Indicator>(indicator, menu, bus));
}

} // namespace tk::gtk
