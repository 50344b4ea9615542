#include "toolkit/win32/webview_runtime.h"

#include "toolkit/win32/com/handler.h"
#include "toolkit/win32/environment_options.h"
#include "toolkit/win32/message_pump.h"
#include "toolkit/win32/runtime_choice.h"
#include "toolkit/win32/system_info.h"

#include <memory>

namespace tk::win32 {

namespace {

// The runtime's client id with its updater.
constexpr const wchar_t* machine_key
    = L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* user_key = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* policy_key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\UserDataFolder";

constexpr const wchar_t* loader_file = L"WebView2Loader.dll";
constexpr const char* loader_export = "CreateCoreWebView2EnvironmentWithOptions";
constexpr const wchar_t* runtime_file = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr const char* runtime_export = "CreateWebViewEnvironmentWithOptionsInternal";

template<typename Function>
Function find_function(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A REG_SZ or REG_EXPAND_SZ value (expanded); nullopt when the key or the value is absent or empty.
std::optional<std::wstring> registry_text(HKEY root, const wchar_t* key, const wchar_t* value)
{
    DWORD size = 0;
    // RRF_RT_REG_SZ alone: REG_EXPAND_SZ values are expanded and then count as REG_SZ (asking for
    // RRF_RT_REG_EXPAND_SZ as well, without RRF_NOEXPAND, is refused as an invalid parameter).
    constexpr DWORD types = RRF_RT_REG_SZ;
    if (RegGetValueW(root, key, value, types, nullptr, nullptr, &size) != ERROR_SUCCESS || size < sizeof(wchar_t))
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key, value, types, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<RuntimeRegistration> registration(HKEY root, const wchar_t* key)
{
    auto version = registry_text(root, key, L"pv");
    if (!version)
        return std::nullopt;
    return RuntimeRegistration { *version, registry_text(root, key, L"location").value_or(L"") };
}

std::optional<WebViewRuntime> loader_beside_executable()
{
    auto folder = executable_folder();
    if (!folder)
        return std::nullopt;
    // Loaded by its full path only: never a copy that the search order happens to find.
    std::wstring path = *folder + L"\\" + loader_file;
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
        return std::nullopt;
    WebViewRuntime runtime;
    runtime.create_with_loader = find_function<com::CreateEnvironmentWithOptionsFunction>(loader, loader_export);
    if (!runtime.create_with_loader) {
        FreeLibrary(loader);
        return std::nullopt;
    }
    return runtime; // the loader stays loaded for the life of the process
}

std::optional<WebViewRuntime> registered_runtime()
{
    // A fixed-version runtime named by the environment replaces the installed one, as with the loader.
    std::optional<std::wstring> folder = environment_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    int kind = 1;
    if (!folder || folder->empty()) {
        folder = choose_runtime_folder(
            registration(HKEY_LOCAL_MACHINE, machine_key), registration(HKEY_CURRENT_USER, user_key));
        kind = 0;
    }
    if (!folder)
        return std::nullopt;
    std::wstring path = *folder + runtime_file;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return std::nullopt;
    WebViewRuntime runtime;
    runtime.create_internal = find_function<com::CreateEnvironmentInternalFunction>(module, runtime_export);
    runtime.runtime_kind = kind;
    if (!runtime.create_internal) {
        FreeLibrary(module);
        return std::nullopt;
    }
    return runtime;
}

std::optional<std::wstring> executable_name()
{
    auto path = executable_path();
    if (!path)
        return std::nullopt;
    size_t cut = path->find_last_of(L"\\/");
    return cut == std::wstring::npos ? *path : path->substr(cut + 1);
}

std::optional<std::wstring> policy_user_data_folder(std::wstring_view identifier)
{
    // Administrators name the folder per application: by AppUserModelID, then by executable name; the
    // machine's policy before the user's. "*" does not apply to this policy.
    std::wstring aumid(identifier);
    auto exe = executable_name();
    for (HKEY root : { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER }) {
        if (auto folder = registry_text(root, policy_key, aumid.c_str()))
            return folder;
        if (exe) {
            if (auto folder = registry_text(root, policy_key, exe->c_str()))
                return folder;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<WebViewRuntime> locate_webview_runtime()
{
    if (auto runtime = loader_beside_executable())
        return runtime;
    return registered_runtime();
}

std::optional<std::wstring> user_data_folder_for(std::wstring_view identifier)
{
    return choose_user_data_folder(environment_variable(L"WEBVIEW2_USER_DATA_FOLDER"),
        policy_user_data_folder(identifier), our_user_data_folder(local_app_data_folder(), identifier));
}

EnvironmentOutcome create_environment(
    const WebViewRuntime& runtime, const std::optional<std::wstring>& user_data_folder)
{
    // Shared with the handler: the engine may call it after this function has given up waiting.
    struct State {
        bool done = false;
        EnvironmentOutcome outcome;
    };
    auto state = std::make_shared<State>();
    auto handler = com::make_handler<com::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [state](HRESULT error, com::ICoreWebView2Environment* environment) -> HRESULT {
            state->done = true;
            state->outcome.error = FAILED(error) ? error : (environment ? S_OK : E_POINTER);
            if (SUCCEEDED(state->outcome.error))
                state->outcome.environment = com::ComPtr<com::ICoreWebView2Environment>::retain(environment);
            return S_OK;
        });

    const wchar_t* folder = user_data_folder ? user_data_folder->c_str() : nullptr;
    auto options = make_environment_options(browser_arguments);
    HRESULT started = runtime.create_with_loader
        ? runtime.create_with_loader(nullptr, folder, options.get(), handler.get())
        : runtime.create_internal(true, runtime.runtime_kind, folder, options.get(), handler.get());
    if (FAILED(started))
        return { nullptr, started };
    if (pump_messages_until([&] { return state->done; }) == PumpOutcome::Quit)
        return { nullptr, HRESULT_FROM_WIN32(ERROR_CANCELLED) };
    return state->outcome;
}

bool means_runtime_missing(HRESULT error)
{
    return error == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

} // namespace tk::win32
