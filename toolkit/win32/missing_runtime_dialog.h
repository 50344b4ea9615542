#pragma once

namespace tk::win32 {

// Where the runtime can be downloaded; the dialog links to it.
inline constexpr const wchar_t* webview2_download_page
    = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Tells the user that the WebView2 Runtime is missing, with a link to its download page, and returns when
// the dialog has been closed. A task dialog without an owner window.
void show_missing_runtime_dialog();

} // namespace tk::win32
