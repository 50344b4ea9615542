#pragma once

#include <windows.h>

namespace tk::win32 {

// Makes the window the foreground window. Windows refuses that to a process that has no recent input of
// its own; then a press and release of the left Alt key (flagged as an extended key) counts as such
// input, and the request is made once more, its outcome ignored.
void bring_to_foreground(HWND window);

} // namespace tk::win32
