#pragma once

// DPI awareness of the process and the DPI of a window. Every function that newer Windows versions
// added is looked up at run time, so the program still starts where it is missing.

#include "toolkit/win32/dpi_math.h"

#include <windows.h>

#include <shellscalingapi.h>

namespace tk::win32 {

// The functions that can request awareness; null where this Windows lacks one.
struct DpiAwarenessApi {
    BOOL(WINAPI* set_process_dpi_awareness_context)(DPI_AWARENESS_CONTEXT) = nullptr; // user32, Windows 10 1703
    HRESULT(WINAPI* set_process_dpi_awareness)(PROCESS_DPI_AWARENESS) = nullptr; // shcore, Windows 8.1
    BOOL(WINAPI* set_process_dpi_aware)() = nullptr; // user32, Vista
};

// What this Windows offers.
[[nodiscard]] DpiAwarenessApi find_dpi_awareness_api();

enum class DpiAwarenessGranted {
    None,
    PerMonitorV2,
    PerMonitor,
    PerMonitorShcore,
    System,
};

// Asks once for the best awareness the first existing function offers: per-monitor v2, or else v1, through
// SetProcessDpiAwarenessContext; where that does not exist, per-monitor through SetProcessDpiAwareness;
// where that does not exist either, system awareness through SetProcessDPIAware. A refusal is not an
// error (it also means that a manifest or an earlier call has set the awareness already).
DpiAwarenessGranted request_dpi_awareness(const DpiAwarenessApi& api);

// The DPI the window is drawn at now.
[[nodiscard]] unsigned dpi_for_window(HWND window);

// The outer size of a window whose client area has the given size, with the frame of its style at `dpi`.
[[nodiscard]] PixelSize window_size_for_client(PixelSize client, DWORD style, DWORD ex_style, unsigned dpi);

} // namespace tk::win32
