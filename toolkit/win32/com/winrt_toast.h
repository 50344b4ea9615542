#pragma once

// The WinRT interfaces of a toast notification (Windows.UI.Notifications) and of the XML document it is
// built from (Windows.Data.Xml.Dom), declared from their published IIDs and slot order. Same rules as
// webview2.h; after IInspectable's slots (unknown.h) each interface's own methods start at 6.

#include "toolkit/win32/com/guid.h"
#include "toolkit/win32/com/unknown.h"

#include <windows.h>

namespace tk::win32::com {

struct IToastNotification;
struct IToastNotifier;
struct IXmlDocument;

inline constexpr const wchar_t* toast_notification_manager_class = L"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr const wchar_t* toast_notification_class = L"Windows.UI.Notifications.ToastNotification";
inline constexpr const wchar_t* xml_document_class = L"Windows.Data.Xml.Dom.XmlDocument";

struct IToastNotificationManagerStatics : Inspectable {
    static constexpr GUID iid = guid("50ac103f-d235-4598-bbef-98fe4d1a3ad4");
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id, IToastNotifier** notifier)
        = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(int template_type, IXmlDocument** content) = 0; // 8

protected:
    ~IToastNotificationManagerStatics() = default;
};

struct IToastNotifier : Inspectable {
    static constexpr GUID iid = guid("75927b93-03f3-41ec-91d3-6e5bac1b38e7");
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0; // 6

protected:
    ~IToastNotifier() = default;
};

struct IToastNotificationFactory : Inspectable {
    static constexpr GUID iid = guid("04124b20-82c6-4229-b109-fd9ed4662b53");
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** notification)
        = 0; // 6

protected:
    ~IToastNotificationFactory() = default;
};

// Only handed from the factory to the notifier.
struct IToastNotification : Inspectable {
    static constexpr GUID iid = guid("997e2675-059e-4e60-8b06-1760917c8b80");

protected:
    ~IToastNotification() = default;
};

// Only handed to the factory.
struct IXmlDocument : Inspectable {
    static constexpr GUID iid = guid("f7f3a506-1e87-42d6-bcfb-b8c809fa5494");

protected:
    ~IXmlDocument() = default;
};

struct IXmlDocumentIO : Inspectable {
    static constexpr GUID iid = guid("6cd0e74e-ee65-4489-9ebf-ca43e87ba637");
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0; // 6

protected:
    ~IXmlDocumentIO() = default;
};

} // namespace tk::win32::com
