#pragma once

// Desktop notifications as Windows toasts: the toast XML loaded into a Windows.Data.Xml.Dom.XmlDocument
// and shown by ToastNotificationManager's notifier for an AppUserModelID. Each notification is shown from
// a thread of its own (WinRT's multithreaded apartment), so the caller never waits; failures are dropped.

#include "toolkit/backend.h"

#include <windows.h>

#include <string>

namespace tk::win32 {

class ToastNotifier {
public:
    // An empty identity shows nothing: the program could not tell which identity its toasts belong to.
    ToastNotifier(std::wstring app_user_model_id, unsigned windows_major_version);

    void show(DesktopNotification notification) const;

    // The whole path on the calling thread, which it initialises for WinRT if needed; the first failure.
    [[nodiscard]] static HRESULT show_now(const std::wstring& app_user_model_id, const std::wstring& toast_xml);

private:
    std::wstring m_app_user_model_id;
    unsigned m_windows_major_version;
};

} // namespace tk::win32
