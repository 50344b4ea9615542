#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tk::win32 {

// The text of a Win32 menu item: "&" would mark the next character as the item's mnemonic, so a literal
// one is doubled; an accelerator is shown after a tab, where Windows right-aligns it.
[[nodiscard]] std::string menu_item_text(std::string_view text, const std::optional<std::string>& accelerator);

} // namespace tk::win32
