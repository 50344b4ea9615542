// What a test cannot do to the program's window through X without a window manager: minimise it as the
// user would, read its Win32 state, size it as a frame drag would, and announce a new taskbar.
//   window_probe state            -> "visible=<0|1> iconic=<0|1> client=<w>x<h> window=<w>x<h>"
//   window_probe minimize | restore | close   as the title bar's buttons do
//   window_probe size <w> <h>     outer size, through the same limits a drag of the frame meets
//   window_probe taskbar-created  the broadcast that Explorer sends when it starts again
//   window_probe resume           the broadcast of a system back from sleep (PBT_APMRESUMEAUTOMATIC)
//   window_probe ping <ms>        -> "answered=<0|1> ms=<n>": whether the window's thread answered a message
//                                 within <ms> milliseconds, as the system judges a window hung

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HWND program_window()
{
    return FindWindowW(L"TalvoroChatWindow", nullptr);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    if (std::wcscmp(argv[1], L"taskbar-created") == 0) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(
            HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return 0;
    }
    HWND window = program_window();
    if (!window) {
        std::printf("no window\n");
        return 1;
    }
    if (std::wcscmp(argv[1], L"state") == 0) {
        RECT client {};
        RECT outer {};
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        std::printf("visible=%d iconic=%d client=%ldx%ld window=%ldx%ld\n", IsWindowVisible(window) ? 1 : 0,
            IsIconic(window) ? 1 : 0, client.right - client.left, client.bottom - client.top, outer.right - outer.left,
            outer.bottom - outer.top);
    } else if (std::wcscmp(argv[1], L"minimize") == 0) {
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (std::wcscmp(argv[1], L"restore") == 0) {
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (std::wcscmp(argv[1], L"close") == 0) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (std::wcscmp(argv[1], L"resume") == 0) {
        PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    } else if (std::wcscmp(argv[1], L"ping") == 0 && argc == 3) {
        DWORD_PTR result = 0;
        ULONGLONG start = GetTickCount64();
        LRESULT answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, UINT(_wtoi(argv[2])), &result);
        std::printf("answered=%d ms=%llu\n", answered ? 1 : 0, GetTickCount64() - start);
    } else if (std::wcscmp(argv[1], L"size") == 0 && argc == 4) {
        SetWindowPos(window, nullptr, 0, 0, _wtoi(argv[2]), _wtoi(argv[3]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
