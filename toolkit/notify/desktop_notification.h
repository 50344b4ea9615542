#pragma once

// One desktop notification as the application hands it to the desktop.

#include <string>

namespace tk {

struct DesktopNotification {
    std::string title;
    std::string body;
    // When not empty, withdraw_notification with the same tag takes the notification off the desktop
    // again, also before the desktop has shown it.
    std::string tag;
};

} // namespace tk
