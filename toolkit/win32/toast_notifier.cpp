/*
 * Turns a notification into toast XML on the caller's thread, then hands it to a detached thread
 * that runs show_now. There load_document parses the XML and show_document wraps it in a toast and
 * shows it under the given identity. Each step returns its first failed HRESULT, which show
 * discards.
 */
#include "toolkit/win32/toast_notifier.h"

#include "toolkit/notify/toast_xml.h"
#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/winrt_toast.h"
#include "toolkit/win32/text.h"

#include <roapi.h>

#include <thread>

namespace tk::win32 {

namespace {

// The interface type supplies the IID, so the pointer requested always matches the ComPtr that
// receives it.
template<typename Interface>
HRESULT activation_factory(const wchar_t* class_name, com::ComPtr<Interface>& factory)
{
    HString name(class_name);
    if (FAILED(name.status()))
        return name.status();
    return RoGetActivationFactory(name.get(), Interface::iid, factory.put_void());
}

HRESULT load_document(const std::wstring& xml, com::ComPtr<com::IXmlDocument>& document)
{
    HString class_name(com::xml_document_class);
    if (FAILED(class_name.status()))
        return class_name.status();
    com::ComPtr<IInspectable> instance;
    HRESULT result = RoActivateInstance(class_name.get(), instance.put());
    if (FAILED(result))
        return result;
    // Loading and reading are separate interfaces of one object: the XML goes in through
    // IXmlDocumentIO, and the same instance is handed on as IXmlDocument.
    auto io = com::query<com::IXmlDocumentIO>(instance.get());
    if (!io)
        return E_NOINTERFACE;
    HString text(xml);
    if (FAILED(text.status()))
        return text.status();
    result = io->LoadXml(text.get());
    if (FAILED(result))
        return result;
    // Set only after the XML has parsed, so a failed load leaves the caller's pointer untouched.
    document = com::query<com::IXmlDocument>(instance.get());
    return document ? S_OK : E_NOINTERFACE;
}

HRESULT show_document(const std::wstring& app_user_model_id, com::IXmlDocument* document)
{
    com::ComPtr<com::IToastNotificationFactory> factory;
    HRESULT result = activation_factory(com::toast_notification_class, factory);
    if (FAILED(result))
        return result;
    com::ComPtr<com::IToastNotification> toast;
    result = factory->CreateToastNotification(document, toast.put());
    if (FAILED(result))
        return result;

    com::ComPtr<com::IToastNotificationManagerStatics> manager;
    result = activation_factory(com::toast_notification_manager_class, manager);
    if (FAILED(result))
        return result;
    // The notifier is bound to this identity, which decides the application the toast is shown
    // for.
    HString identity(app_user_model_id);
    if (FAILED(identity.status()))
        return identity.status();
    com::ComPtr<com::IToastNotifier> notifier;
    result = manager->CreateToastNotifierWithId(identity.get(), notifier.put());
    if (FAILED(result))
        return result;
    return notifier->Show(toast.get());
}

} // namespace

ToastNotifier::ToastNotifier(unsigned windows_major_version)
    : m_windows_major_version(windows_major_version)
{
}

void ToastNotifier::show(std::wstring identity, DesktopNotification notification) const
{
    std::wstring xml = to_wide(tk::notify::toast_xml(notification.title, notification.body, m_windows_major_version));
    // One short-lived thread per notification: none waits for another, and none holds up the window.
    try {
        // The closure owns both strings and calls a static method, so the thread stays valid even
        // if this notifier is destroyed first.
        std::thread([identity = std::move(identity), xml = std::move(xml)] { (void)show_now(identity, xml); }).detach();
    } catch (...) {
        // No thread, no toast: the notification is dropped like any that the system refuses.
    }
}

HRESULT ToastNotifier::show_now(const std::wstring& app_user_model_id, const std::wstring& toast_xml)
{
    HRESULT initialised = RoInitialize(RO_INIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE: the thread already lives in another apartment; the classes are agile, so the
    // path works there too, but that apartment is not ours to end.
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE)
        return initialised;
    HRESULT result = S_OK;
    {
        // This scope releases the document before RoUninitialize below; COM objects must not
        // outlive the apartment set up for them.
        com::ComPtr<com::IXmlDocument> document;
        result = load_document(toast_xml, document);
        if (SUCCEEDED(result))
            result = show_document(app_user_model_id, document.get());
    }
    // S_FALSE, meaning the thread was already initialised, also counts as success and needs its
    // own matching RoUninitialize.
    if (SUCCEEDED(initialised))
        RoUninitialize();
    return result;
}

} // namespace tk::win32
