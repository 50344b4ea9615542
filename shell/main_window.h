#pragma once

#include "toolkit/window.h"

#include <string>

namespace talvoro {

inline constexpr const char* main_window_label = "main";

// The main window: the dashboard in a web view, with the notification bridge attached.
tk::WindowDesc main_window_desc(std::string dashboard_url);

} // namespace talvoro
