#pragma once

#include <string_view>

namespace talvoro {

// The application identity, fixed when the program is built.
inline constexpr std::string_view product_name = "Talvoro Chat";
inline constexpr std::string_view version = "0.1.0";
inline constexpr std::string_view maker = "Talvoro";
inline constexpr std::string_view application_identifier = "it.talvoro.talvorochat";
inline constexpr std::string_view package_description = "App desktop macOS per gestire le conversazioni di Talvoro Hub";
inline constexpr std::string_view package_name = "talvoro-chat-mac";

inline constexpr std::string_view hub_host = TALVORO_HUB_HOST;
inline constexpr std::string_view dashboard_path = "/dashboard-login/";

// The frontend folder, relative to this folder; its files are embedded at build time.
inline constexpr std::string_view frontend_dist = "../src";

// The icon files an installer packages, in order. The running program never reads them.
inline constexpr std::string_view icon_list[] = {
    "icons/32x32.png",
    "icons/128x128.png",
    "icons/128x128@2x.png",
    "icons/icon.icns",
    "icons/icon.ico",
};

} // namespace talvoro
