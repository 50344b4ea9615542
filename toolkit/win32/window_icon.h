#pragma once

#include "toolkit/image.h"

#include <windows.h>

namespace tk::win32 {

// An icon made from an RGBA image, destroyed with its holder.
class WindowIcon {
public:
    // Empty when the image is malformed or Windows refuses it.
    explicit WindowIcon(const Image& image);
    WindowIcon(const WindowIcon&) = delete;
    WindowIcon& operator=(const WindowIcon&) = delete;
    ~WindowIcon();

    [[nodiscard]] HICON get() const { return m_icon; }

private:
    HICON m_icon = nullptr;
};

} // namespace tk::win32
