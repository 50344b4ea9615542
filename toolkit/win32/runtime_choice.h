#pragma once

// Decisions about the WebView2 Runtime that depend only on what the registry and the environment say:
// which installed runtime to use, and which user data folder the web view gets. Plain values in and out,
// so they can be checked anywhere; webview_runtime.cpp reads the real values.

#include <optional>
#include <string>
#include <string_view>

namespace tk::win32 {

// What the runtime's updater records about one installation: the `pv` (version) and `location` values
// under EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}.
struct RuntimeRegistration {
    std::wstring version;
    std::wstring location;
};

// A version counts as installed when it is four dot-separated numbers above 0.0.0.0 (empty, "0.0.0.0"
// and unparsable values all mean "not installed", as the updater leaves them behind).
[[nodiscard]] bool is_installed_version(std::wstring_view version);

// -1, 0 or 1, comparing installed versions number by number.
[[nodiscard]] int compare_versions(std::wstring_view a, std::wstring_view b);

// The folder of the runtime to use, `<location>\<version>`: the newer of the per-machine and the
// per-user installation (the machine's on a tie); nullopt when neither is usable.
[[nodiscard]] std::optional<std::wstring> choose_runtime_folder(
    const std::optional<RuntimeRegistration>& machine, const std::optional<RuntimeRegistration>& user);

// The user data folder: the WEBVIEW2_USER_DATA_FOLDER variable, else the administrator's policy value,
// else ours; nullopt (the runtime's own default) when none is known. Empty values do not count.
[[nodiscard]] std::optional<std::wstring> choose_user_data_folder(const std::optional<std::wstring>& environment,
    const std::optional<std::wstring>& policy, const std::optional<std::wstring>& ours);

// Ours: `<local application data>\<application identifier>`.
[[nodiscard]] std::optional<std::wstring> our_user_data_folder(
    const std::optional<std::wstring>& local_app_data, std::wstring_view identifier);

} // namespace tk::win32
