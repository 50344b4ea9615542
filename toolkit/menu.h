#pragma once

// Menus are plain values: the backend turns them into native menus when an entry shows them.

#include <optional>
#include <string>
#include <vector>

namespace tk {

enum class ItemEnabled { No, Yes };

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct Menu {
    std::vector<MenuItem> items;
};

} // namespace tk
