#pragma once

// One desktop notification as the application hands it to the desktop.

#include <string>

namespace tk {

struct DesktopNotification {
    std::string title;
    std::string body;
};

} // namespace tk
