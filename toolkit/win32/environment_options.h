#pragma once

// The options the host gives the WebView2 environment when it creates it: our object implementing
// ICoreWebView2EnvironmentOptions, read by the runtime during creation.

#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/webview2.h"

#include <string>

namespace tk::win32 {

// Chromium switches for every page of the program's web views. The dashboard plays its own alert when a
// new message arrives, in a document that was just reloaded and has seen no user gesture; the engine's
// autoplay policy would refuse that sound, and the operator would hear nothing.
inline constexpr const wchar_t* browser_arguments = L"--autoplay-policy=no-user-gesture-required";

[[nodiscard]] com::ComPtr<com::ICoreWebView2EnvironmentOptions> make_environment_options(
    std::wstring additional_browser_arguments);

} // namespace tk::win32
