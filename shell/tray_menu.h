#pragma once

#include "toolkit/application.h"

#include <string_view>

namespace talvoro {

// Creates the tray menu items, the menu and the tray entry, in that order; the first failure is returned.
tk::Result<void> create_tray_entry(tk::Application& app);

// Acts on a menu choice: "apri" brings the main window back, "esci" ends the program.
void tray_menu_handler(tk::Application& app, std::string_view item_id);

} // namespace talvoro
