/*
 * Tries the plain request first, so no key input is sent when Windows grants it.
 */
#include "toolkit/win32/foreground.h"

namespace tk::win32 {

void bring_to_foreground(HWND window)
{
    if (SetForegroundWindow(window))
        return;
    INPUT keys[2] {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_LMENU;
    keys[0].ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    keys[1] = keys[0];
    // Without this release, Alt would stay pressed.
    keys[1].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    SetForegroundWindow(window);
}

} // namespace tk::win32
