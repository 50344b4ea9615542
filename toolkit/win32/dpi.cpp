/*
 * Finds the DPI functions of user32 and shcore by name and falls back where one is missing.
 * find_dpi_awareness_api fills a table of pointers, and request_dpi_awareness chooses from that
 * table alone. The other two functions look up their own pointer and need no set-up call. Windows
 * expects awareness to be set before the process creates its first window.
 */
#include "toolkit/win32/dpi.h"

namespace tk::win32 {

namespace {

template<typename Function>
Function find_function(HMODULE module, const char* name)
{
    // A missing DLL and a missing export both end as null, so callers test only the pointer.
    if (!module)
        return nullptr;
    // GetProcAddress gives a generic function pointer; the real type is the documented one.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE user32()
{
    // Takes no reference on the module, so there is nothing to release.
    return GetModuleHandleW(L"user32.dll");
}

} // namespace

DpiAwarenessApi find_dpi_awareness_api()
{
    DpiAwarenessApi api;
    api.set_process_dpi_awareness_context
        = find_function<decltype(api.set_process_dpi_awareness_context)>(user32(), "SetProcessDpiAwarenessContext");
    api.set_process_dpi_aware = find_function<decltype(api.set_process_dpi_aware)>(user32(), "SetProcessDPIAware");
    // shcore.dll exists from Windows 8.1 on; it stays loaded, like every system DLL of the process.
    if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        api.set_process_dpi_awareness
            = find_function<decltype(api.set_process_dpi_awareness)>(shcore, "SetProcessDpiAwareness");
    return api;
}

DpiAwarenessGranted request_dpi_awareness(const DpiAwarenessApi& api)
{
    if (api.set_process_dpi_awareness_context) {
        if (api.set_process_dpi_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            return DpiAwarenessGranted::PerMonitorV2;
        if (api.set_process_dpi_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return DpiAwarenessGranted::PerMonitor;
        // A refusal ends here: the older functions below are only for systems without this one.
        return DpiAwarenessGranted::None;
    }
    if (api.set_process_dpi_awareness)
        return SUCCEEDED(api.set_process_dpi_awareness(PROCESS_PER_MONITOR_DPI_AWARE))
            ? DpiAwarenessGranted::PerMonitorShcore
            : DpiAwarenessGranted::None;
    if (api.set_process_dpi_aware)
        return api.set_process_dpi_aware() ? DpiAwarenessGranted::System : DpiAwarenessGranted::None;
    return DpiAwarenessGranted::None;
}

unsigned dpi_for_window(HWND window)
{
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up on the first call only; a null result is kept as well.
    static const auto get_dpi_for_window = find_function<GetDpiForWindow>(user32(), "GetDpiForWindow");
    if (get_dpi_for_window) {
        // The result is 0 for an invalid window, which then takes the device context path.
        if (UINT dpi = get_dpi_for_window(window))
            return dpi;
    }
    // Before Windows 10 1607: the DPI of the screen the window's device context draws on.
    unsigned dpi = baseline_dpi;
    if (HDC dc = GetDC(window)) {
        int pixels_per_inch = GetDeviceCaps(dc, LOGPIXELSX);
        if (pixels_per_inch > 0)
            dpi = unsigned(pixels_per_inch);
        ReleaseDC(window, dc);
    }
    return dpi;
}

PixelSize window_size_for_client(PixelSize client, DWORD style, DWORD ex_style, unsigned dpi)
{
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = find_function<AdjustForDpi>(user32(), "AdjustWindowRectExForDpi");
    RECT rect { 0, 0, client.width, client.height };
    // FALSE means no menu bar is counted. The older function takes no DPI, so `dpi` has no effect
    // there.
    BOOL adjusted = adjust_for_dpi ? adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)
                                   : AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    if (!adjusted)
        return client;
    // The frame grows the rectangle outwards from 0,0, so left and top can be negative: -8, -31,
    // 808, 608 gives 816 by 639.
    return { rect.right - rect.left, rect.bottom - rect.top };
}

} // namespace tk::win32
