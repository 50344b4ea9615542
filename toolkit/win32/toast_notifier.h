#pragma once

// Desktop notifications as Windows toasts: the toast XML loaded into a Windows.Data.Xml.Dom.XmlDocument
// and shown by ToastNotificationManager's notifier for an AppUserModelID. Each notification is shown from
// a thread of its own (WinRT's multithreaded apartment), so the caller never waits; failures are dropped.
// The caller chooses the identity for each notification.

#include "toolkit/backend.h"

#include <windows.h>

#include <string>

namespace tk::win32 {

class ToastNotifier {
public:
    explicit ToastNotifier(unsigned windows_major_version);

    void show(std::wstring app_user_model_id, DesktopNotification notification) const;

    // The whole path on the calling thread, which it initialises for WinRT if needed; the first failure.
    [[nodiscard]] static HRESULT show_now(const std::wstring& app_user_model_id, const std::wstring& toast_xml);

private:
    unsigned m_windows_major_version;
};

} // namespace tk::win32
