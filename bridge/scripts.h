#pragma once

#include <string_view>

namespace talvoro::bridge {

// bridge/notify-bridge.js, embedded unchanged: the main window's document-start script.
extern const std::string_view notify_bridge_js;
// bridge/notification-api.js: the notification interface's page member (__SHELL__.notification).
extern const std::string_view notification_api_js;

} // namespace talvoro::bridge
