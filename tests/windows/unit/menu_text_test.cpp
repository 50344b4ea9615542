/*
 * Checks the label that menu_item_text builds from an item's text and an optional accelerator, one
 * table row for each case.
 */
#include "toolkit/win32/menu_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tk::win32 {
namespace {

struct MenuTextCase {
    std::string name;
    std::string text;
    std::optional<std::string> accelerator;
    std::string label;
};

class MenuItemText : public testing::TestWithParam<MenuTextCase> { };

TEST_P(MenuItemText, ShowsTheTextLiterally)
{
    EXPECT_EQ(menu_item_text(GetParam().text, GetParam().accelerator), GetParam().label);
}

// In a Windows menu label a single & marks the next letter as a mnemonic and a tab starts the
// accelerator column. Text that should appear as written therefore gets its & doubled and its tab
// turned into a space, and only a non-empty accelerator adds a real tab.
INSTANTIATE_TEST_SUITE_P(Tray, MenuItemText,
    testing::Values(MenuTextCase { "OpenItem", "Apri Talvoro Chat", std::nullopt, "Apri Talvoro Chat" },
        MenuTextCase { "QuitItem", "Esci", std::nullopt, "Esci" },
        MenuTextCase { "AmpersandIsNoMnemonic", "Salva & esci", std::nullopt, "Salva && esci" },
        MenuTextCase { "TabIsNoColumn", "a\tb", std::nullopt, "a b" },
        MenuTextCase { "AcceleratorAfterTab", "Esci", std::string("Ctrl+Q"), "Esci\tCtrl+Q" },
        MenuTextCase { "EmptyAcceleratorIgnored", "Esci", std::string(), "Esci" },
        MenuTextCase {
            "Utf8Unchanged", "Avvio Talvoro Chat\xE2\x80\xA6", std::nullopt, "Avvio Talvoro Chat\xE2\x80\xA6" }),
    [](const testing::TestParamInfo<MenuTextCase>& row) { return row.param.name; });

} // namespace
} // namespace tk::win32
