#include "toolkit/win32/missing_runtime_dialog.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace tk::win32 {

namespace {

constexpr const wchar_t* title = L"Error";
constexpr const wchar_t* first_part = L"Could not find the WebView2 Runtime.";
constexpr const wchar_t* second_part = L"Make sure it is installed or download it from ";
constexpr const wchar_t* third_part
    = L"You may have it installed on another user account, but it is not available for this one.";

HRESULT CALLBACK dialog_event(HWND dialog, UINT notification, WPARAM, LPARAM lparam, LONG_PTR)
{
    // Task dialogs show links but leave opening them to the program.
    if (notification == TDN_HYPERLINK_CLICKED && lparam)
        ShellExecuteW(dialog, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
    return S_OK;
}

std::wstring content(bool with_link)
{
    std::wstring text = std::wstring(first_part) + L"\n\n" + second_part;
    if (with_link)
        text += std::wstring(L"<a href=\"") + webview2_download_page + L"\">" + webview2_download_page + L"</a>";
    else
        text += webview2_download_page;
    return text + L"\n\n" + third_part;
}

} // namespace

void show_missing_runtime_dialog()
{
    // Looked up rather than imported: only version 6 of comctl32 (which the manifest asks for) has task
    // dialogs, and without it the program must still be able to say what is wrong. The backend loads
    // comctl32 at start-up (InitCommonControlsEx), through the manifest's activation context.
    using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl32 = GetModuleHandleW(L"comctl32.dll");
    auto task_dialog = comctl32 ? reinterpret_cast<TaskDialogIndirectFunction>(
                           reinterpret_cast<void*>(GetProcAddress(comctl32, "TaskDialogIndirect")))
                                : nullptr;

    std::wstring text = content(true);
    if (task_dialog) {
        TASKDIALOGCONFIG config {};
        config.cbSize = sizeof(config);
        config.hwndParent = nullptr;
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = title;
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszContent = text.c_str();
        config.pfCallback = dialog_event;
        int button = 0;
        if (SUCCEEDED(task_dialog(&config, &button, nullptr, nullptr)))
            return;
    }
    text = content(false);
    MessageBoxW(nullptr, text.c_str(), title, MB_OK | MB_ICONERROR);
}

} // namespace tk::win32
