/*
 * Tests the condition before the first wait and again after each dispatched message, so a change
 * that comes without a message to this thread goes unnoticed.
 */
#include "toolkit/win32/message_pump.h"

#include <windows.h>

namespace tk::win32 {

PumpOutcome pump_messages_until(const std::function<bool()>& done)
{
    while (!done()) {
        MSG message;
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(message.wParam));
            return PumpOutcome::Quit;
        }
        if (got == -1)
            return PumpOutcome::Quit;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return PumpOutcome::Done;
}

} // namespace tk::win32
