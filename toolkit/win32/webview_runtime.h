#pragma once

// Reaching the WebView2 Runtime without Microsoft's SDK. Preferred: WebView2Loader.dll beside the
// executable (an installer may ship it) and its documented CreateCoreWebView2EnvironmentWithOptions.
// Otherwise: the installation that the runtime's updater registered, and the environment export of its
// EmbeddedBrowserWebView.dll, which the loader itself calls (documented as internal).

#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/webview2.h"

#include <optional>
#include <string>
#include <string_view>

namespace tk::win32 {

struct WebViewRuntime {
    // Exactly one of the two is set.
    com::CreateEnvironmentWithOptionsFunction create_with_loader = nullptr;
    com::CreateEnvironmentInternalFunction create_internal = nullptr;
    // The internal export's runtime kind: 0 an installed (evergreen) runtime, 1 a fixed-version folder.
    int runtime_kind = 0;
};

// nullopt when there is no runtime to reach: the missing-runtime case.
[[nodiscard]] std::optional<WebViewRuntime> locate_webview_runtime();

// The user data folder for the web view of the application `identifier` (its AppUserModelID):
// `%LOCALAPPDATA%\<identifier>`, unless WEBVIEW2_USER_DATA_FOLDER or the administrator's
// UserDataFolder policy (for the AppUserModelID, then for the executable's name) names another.
[[nodiscard]] std::optional<std::wstring> user_data_folder_for(std::wstring_view identifier);

struct EnvironmentOutcome {
    com::ComPtr<com::ICoreWebView2Environment> environment;
    HRESULT error = S_OK;
};

// Creates the environment and waits for it on this thread's message loop.
[[nodiscard]] EnvironmentOutcome create_environment(
    const WebViewRuntime& runtime, const std::optional<std::wstring>& user_data_folder);

// Whether a creation error means that no runtime is installed after all.
[[nodiscard]] bool means_runtime_missing(HRESULT error);

} // namespace tk::win32
