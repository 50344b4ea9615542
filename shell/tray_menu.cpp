#include "shell/tray_menu.h"

#include "shell/main_window.h"

namespace talvoro {

tk::Result<void> create_tray_entry(tk::Application& app)
{
    auto open_item = app.create_menu_item("apri", "Apri Talvoro Chat", tk::ItemEnabled::Yes, std::nullopt);
    if (!open_item)
        return open_item.error();
    auto quit_item = app.create_menu_item("esci", "Esci", tk::ItemEnabled::Yes, std::nullopt);
    if (!quit_item)
        return quit_item.error();
    auto menu = app.create_menu({ open_item.value(), quit_item.value() });
    if (!menu)
        return menu.error();

    tk::TrayDesc tray;
    tray.menu = menu.value();
    tray.menu_on_left_click = tk::MenuOnLeftClick::Yes;
    auto entry = app.create_tray(std::move(tray), tray_menu_handler);
    if (!entry)
        return entry.error();
    // The tray store keeps the entry; no handle is kept here.
    return tk::success();
}

void tray_menu_handler(tk::Application& app, std::string_view item_id)
{
    // Ids are compared byte for byte: "APRI" or "Esci" are not ours.
    if (item_id == "apri") {
        tk::Window* window = app.window(main_window_label);
        if (!window)
            return;
        (void)window->show();
        (void)window->focus();
    } else if (item_id == "esci") {
        app.request_exit(0);
    }
}

} // namespace talvoro
