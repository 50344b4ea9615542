#pragma once

#include "toolkit/image.h"
#include "toolkit/menu.h"

#include <optional>
#include <string>

namespace tk {

enum class MenuOnLeftClick { No, Yes };

struct TrayDesc {
    std::optional<Image> icon;
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
    std::optional<Menu> menu;
    MenuOnLeftClick menu_on_left_click = MenuOnLeftClick::Yes;
};

// A notification-area entry of the backend. Destroying it takes the entry off the desktop.
class NativeTray {
public:
    virtual ~NativeTray() = default;

    // Whether a notification-area host shows the entry now, so the user can reach the program through it.
    virtual bool has_host() const = 0;
};

} // namespace tk
