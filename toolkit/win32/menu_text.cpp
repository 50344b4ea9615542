#include "toolkit/win32/menu_text.h"

namespace tk::win32 {

std::string menu_item_text(std::string_view text, const std::optional<std::string>& accelerator)
{
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            label += '&';
        // A tab would split the text into a second, right-aligned column.
        label += c == '\t' ? ' ' : c;
    }
    if (accelerator && !accelerator->empty())
        label += "\t" + *accelerator;
    return label;
}

} // namespace tk::win32
