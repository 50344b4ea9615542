// The objects of the toast stand-in. Slot numbers are those of the published tables; every object answers
// IUnknown, IInspectable and IAgileObject (the real classes are agile) and is counted by standin::Object.

#include "tests/windows/toast_standin/classes.h"

#include "tests/windows/standin/object.h"
#include "tests/windows/toast_standin/record.h"
#include "tests/windows/toast_standin/xml_check.h"

#include <activation.h>
#include <inspectable.h>
#include <objidl.h>
#include <winstring.h>

#include <string>
#include <string_view>

namespace toast_standin {

using standin::Object;
using standin::slot;

namespace {

// Each constructor below pairs an id with a function table through add_face. A caller calls by
// slot number alone, so an id paired with another interface's table would send it to the wrong
// function.
constexpr GUID iid_manager_statics = { 0x50ac103f, 0xd235, 0x4598, { 0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4 } };
constexpr GUID iid_notifier = { 0x75927b93, 0x03f3, 0x41ec, { 0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38, 0xe7 } };
constexpr GUID iid_notification_factory
    = { 0x04124b20, 0x82c6, 0x4229, { 0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53 } };
constexpr GUID iid_notification = { 0x997e2675, 0x059e, 0x4e60, { 0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c, 0x8b, 0x80 } };
constexpr GUID iid_xml_document = { 0xf7f3a506, 0x1e87, 0x42d6, { 0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94 } };
constexpr GUID iid_xml_document_io = { 0x6cd0e74e, 0xee65, 0x4489, { 0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37 } };

// These names serve twice: activation_factory compares the first three with the class asked for,
// and get_runtime_class_name reports them. The notifier's name has no branch in
// activation_factory, as a notifier is made by the manager's factory.
constexpr const wchar_t* xml_document_class = L"Windows.Data.Xml.Dom.XmlDocument";
constexpr const wchar_t* notification_class = L"Windows.UI.Notifications.ToastNotification";
constexpr const wchar_t* manager_class = L"Windows.UI.Notifications.ToastNotificationManager";
constexpr const wchar_t* notifier_class = L"Windows.UI.Notifications.ToastNotifier";

// What LoadXml answers for a text that is not well-formed. The exact code is the stand-in's choice: one
// from MSXML's range of parse errors, as the system's XML document reports them.
constexpr HRESULT xml_parse_error = HRESULT(0xC00CE556);

std::string utf8(const wchar_t* text)
{
    return standin::utf8(text);
}

// Copies by the length the string reports, so a null character inside it does not cut the text
// short. A null HSTRING is how WinRT writes the empty string, and gives an empty result here.
std::wstring text_of(HSTRING string)
{
    UINT32 length = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(string, &length);
    return raw ? std::wstring(raw, length) : std::wstring();
}

// A counted object of a runtime class; IInspectable's slots answer for it.
class Runtime : public Object {
public:
    // The name is kept as a pointer and not copied, so it must live as long as the object. The
    // constants above do.
    Runtime(const char* kind, const wchar_t* runtime_class)
        : Object(kind)
        , m_class(runtime_class)
    {
    }
    const wchar_t* runtime_class() const { return m_class; }

protected:
    // The interfaces every object has beside its own: IInspectable and IAgileObject, on the main face's slots.
    void add_common_faces(const std::vector<void*>& main_vtable)
    {
        // Both ids can share any object's main table. IInspectable's functions are the first six
        // slots of every WinRT interface, and IAgileObject is a marker that adds no function to
        // IUnknown. The constructors pass the table of the face they added first.
        add_face(__uuidof(IInspectable), main_vtable);
        add_face(__uuidof(IAgileObject), main_vtable);
    }

private:
    const wchar_t* m_class;
};

// Succeeds with an empty list instead of naming the object's interfaces, so the caller has no
// array to free.
HRESULT STDMETHODCALLTYPE get_iids(void*, ULONG* count, IID** iids)
{
    if (!count || !iids)
        return E_POINTER;
    *count = 0;
    *iids = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE get_runtime_class_name(void* face, HSTRING* name)
{
    if (!name)
        return E_POINTER;
    // The face may be any of the object's interfaces; owner leads from it back to the object. The
    // new string belongs to the caller, and its length leaves out the closing null, as
    // WindowsCreateString expects.
    const wchar_t* runtime_class = standin::owner<Runtime>(face).runtime_class();
    return WindowsCreateString(runtime_class, UINT32(wcslen(runtime_class)), name);
}

HRESULT STDMETHODCALLTYPE get_trust_level(void*, TrustLevel* level)
{
    return standin::give_out(level, BaseTrust);
}

HRESULT STDMETHODCALLTYPE not_activatable(void*, void** instance)
{
    // Static and factory-only classes have no default constructor.
    if (!instance)
        return E_POINTER;
    *instance = nullptr;
    return E_NOTIMPL;
}

// --- Windows.Data.Xml.Dom.XmlDocument ---

class Document final : public Runtime {
public:
    // One object with two interfaces of its own: the document's and the one that carries LoadXml.
    // Both lead to the same text, so what is loaded through one is what a toast made from the
    // other shows.
    Document();
    static const std::vector<void*>& document_vtable();
    static const std::vector<void*>& io_vtable();
    // The stand-in's own document behind an interface pointer, or nothing for anyone else's.
    static Document* from(void* pointer);

    std::wstring m_xml;
    // True only while m_xml holds a text that passed xml_problem. create_notification relies on it
    // to refuse a document that was never loaded or whose last load failed.
    bool m_loaded = false;
};

HRESULT STDMETHODCALLTYPE load_xml(void* face, HSTRING xml)
{
    auto& document = standin::owner<Document>(face);
    std::wstring text = text_of(xml);
    // The old text goes before the new one is checked, so a failed load leaves the document empty
    // and not with its earlier content. Toasts refer to the document and hold no copy, so a later
    // load also changes what they show.
    document.m_loaded = false;
    document.m_xml.clear();
    // The caller gets only the error code; what is wrong and at which character goes to the
    // record.
    if (auto problem = xml_problem(text))
        return refuse("load-xml", utf8(xml_document_class), xml_parse_error, *problem);
    document.m_xml = std::move(text);
    document.m_loaded = true;
    return S_OK;
}

Document::Document()
    : Runtime("xml-document", xml_document_class)
{
    add_face(iid_xml_document, document_vtable());
    add_face(iid_xml_document_io, io_vtable());
    add_common_faces(document_vtable());
}

const std::vector<void*>& Document::document_vtable()
{
    // IXmlDocument: 17 slots of its own, none of which a toast needs.
    static std::vector<void*> vtable;
    // 23 slots are three of IUnknown, three of IInspectable and the 17 of the interface.
    // Document::from knows a document by this table's address, so there must be one table for all
    // documents and it must not move while they live.
    return standin::make_vtable(
        vtable, 23, { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) } });
}

const std::vector<void*>& Document::io_vtable()
{
    static std::vector<void*> vtable;
    // Nine slots: the six common ones and three of the interface's own, of which LoadXml comes
    // first, at slot 6.
    return standin::make_vtable(vtable, 9,
        { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
            { 6, slot(load_xml) } });
}

Document* Document::from(void* pointer)
{
    // Any COM pointer starts with its vtable: ours are known by theirs.
    if (!pointer)
        return nullptr;
    // This reads the first word behind the pointer, so the pointer must at least be a COM object.
    // Both tables are accepted because a caller may pass the document by either interface. The
    // cast to a Document must wait for the match, since another object has a different layout. No
    // reference is taken.
    const void* vtable = static_cast<standin::Face*>(pointer)->vtable;
    if (vtable != document_vtable().data() && vtable != io_vtable().data())
        return nullptr;
    return &standin::owner<Document>(pointer);
}

HRESULT STDMETHODCALLTYPE activate_document(void*, void** instance)
{
    if (!instance)
        return E_POINTER;
    *instance = (new Document)->face();
    // No add_ref is needed: the reference that the caller receives is the one the new object
    // starts with.
    return S_OK;
}

// Makes empty documents through ActivateInstance at slot 6, the one slot IActivationFactory adds
// to the common six. The table is static, so all factories of this class share it.
class DocumentFactory final : public Runtime {
public:
    DocumentFactory()
        : Runtime("xml-document-factory", xml_document_class)
    {
        static std::vector<void*> vtable;
        const auto& slots = standin::make_vtable(vtable, 7,
            { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
                { 6, slot(activate_document) } });
        add_face(__uuidof(IActivationFactory), slots);
        add_common_faces(slots);
    }
};

// --- Windows.UI.Notifications.ToastNotification ---

class Notification final : public Runtime {
public:
    explicit Notification(Document* document);
    static const std::vector<void*>& notification_vtable();
    static Notification* from(void* pointer);

    // Lends the pointer without a new reference; it holds while the notification keeps its own.
    Document* document() const { return m_document; }

private:
    // Gives back the reference that the constructor took. Without this the document would still
    // count as held at exit and show up as a leak of the host.
    void dispose() override { m_document->release(); }

    Document* m_document;
};

HRESULT STDMETHODCALLTYPE get_content(void* face, void** content)
{
    return standin::give_out(content, standin::owner<Notification>(face).document()->give());
}

Notification::Notification(Document* document)
    : Runtime("toast-notification", notification_class)
    , m_document(document)
{
    // The host may release its document as soon as the toast is made, so the toast needs a
    // reference of its own to read the XML later, in show.
    m_document->add_ref();
    add_face(iid_notification, notification_vtable());
    add_common_faces(notification_vtable());
}

const std::vector<void*>& Notification::notification_vtable()
{
    // IToastNotification: get_Content, then expiration and the three events, which the host leaves alone.
    static std::vector<void*> vtable;
    // 15 slots: the six common ones, get_Content, two for the expiration time, and an add and a
    // remove for each of three events (6 + 1 + 2 + 6).
    return standin::make_vtable(vtable, 15,
        { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
            { 6, slot(get_content) } });
}

Notification* Notification::from(void* pointer)
{
    // A toast has a single table, also for its common interfaces, so one comparison finds it by
    // whichever interface it is passed. Null and foreign pointers give the same answer; show tells
    // them apart itself.
    if (!pointer || static_cast<standin::Face*>(pointer)->vtable != notification_vtable().data())
        return nullptr;
    return &standin::owner<Notification>(pointer);
}

HRESULT STDMETHODCALLTYPE create_notification(void*, void* content, void** notification)
{
    const std::string refused_class = utf8(notification_class);
    if (!notification)
        return refuse("create-toast", refused_class, E_POINTER, "no place for the toast");
    *notification = nullptr;
    // A null document also ends here, as E_INVALIDARG. The result was set to null before this, so
    // each refusal below leaves the caller with no stale pointer.
    Document* document = Document::from(content);
    if (!document)
        return refuse("create-toast", refused_class, E_INVALIDARG, "not an XML document of the stand-in");
    if (!document->m_loaded)
        return refuse("create-toast", refused_class, E_INVALIDARG, "a document with no XML loaded");
    *notification = (new Notification(document))->face();
    return S_OK;
}

// Two tables with different functions at slot 6: ActivateInstance, which refuses because a toast
// cannot be made without content, and CreateToastNotification. They must stay separate, since the
// slot number alone does not tell which is meant.
class NotificationFactory final : public Runtime {
public:
    NotificationFactory()
        : Runtime("toast-notification-factory", notification_class)
    {
        static std::vector<void*> activation;
        static std::vector<void*> factory;
        const auto& activation_slots = standin::make_vtable(activation, 7,
            { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
                { 6, slot(not_activatable) } });
        add_face(__uuidof(IActivationFactory), activation_slots);
        add_face(iid_notification_factory,
            standin::make_vtable(factory, 7,
                { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
                    { 6, slot(create_notification) } }));
        add_common_faces(activation_slots);
    }
};

// --- Windows.UI.Notifications.ToastNotifier and ToastNotificationManager ---

class Notifier final : public Runtime {
public:
    explicit Notifier(std::wstring app_id);

    // Never empty for a notifier made by create_notifier_with_id, which refuses an empty id.
    std::wstring m_app_id;
};

// Shows nothing on screen: a toast counts as shown when its "toast" record is written. Each way
// out leaves a record, either "refused" with the code returned or "toast" with success.
HRESULT STDMETHODCALLTYPE show(void* face, void* pointer)
{
    auto& notifier = standin::owner<Notifier>(face);
    const std::string refused_class = utf8(notifier_class);
    Notification* notification = Notification::from(pointer);
    if (!notification)
        return refuse("show", refused_class, pointer ? E_INVALIDARG : E_POINTER, "not a toast of the stand-in");
    // Read once for the whole call, so the kind of failure and the length of the hang come from
    // the same state of the file even if a test rewrites it meanwhile.
    Control wanted = control();
    if (wanted.fail == Failure::Show)
        return refuse("show", refused_class, E_ACCESSDENIED, "notifications are turned off");
    if (wanted.fail == Failure::ShowHang) {
        // Sleep may wake a tick early: the hang lasts at least what was asked, by the clock the record uses.
        ULONGLONG start = GetTickCount64();
        // With hang_ms 10000 and a Sleep that wakes after 9990 ms, the loop sleeps the remaining
        // 10 ms before it ends. With 0 it does not sleep at all, yet "hang" is still recorded. The
        // hang is a delay and not a failure: the toast is recorded afterwards and the call
        // succeeds.
        for (ULONGLONG hung = 0; hung < wanted.hang_ms; hung = GetTickCount64() - start)
            Sleep(DWORD(wanted.hang_ms - hung));
        record("hang", { { "ms_hung", GetTickCount64() - start } });
    }
    // Passing the XML by c_str() loses nothing, as the check in load_xml lets no null character
    // through.
    record("toast",
        { { "aumid", utf8(notifier.m_app_id.c_str()) }, { "xml", utf8(notification->document()->m_xml.c_str()) } });
    return S_OK;
}

Notifier::Notifier(std::wstring app_id)
    : Runtime("toast-notifier", notifier_class)
    , m_app_id(std::move(app_id))
{
    // IToastNotifier: Show, then Hide, the setting and the schedule, which the host leaves alone.
    static std::vector<void*> vtable;
    // 12 slots: the six common ones and six of the interface's own, with Show first.
    const auto& slots = standin::make_vtable(vtable, 12,
        { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
            { 6, slot(show) } });
    add_face(iid_notifier, slots);
    add_common_faces(slots);
}

HRESULT STDMETHODCALLTYPE create_notifier_with_id(void*, HSTRING app_id, void** notifier)
{
    const std::string refused_class = utf8(manager_class);
    if (!notifier)
        return refuse("create-notifier", refused_class, E_POINTER, "no place for the notifier");
    *notifier = nullptr;
    // Tested before the id is looked at, so a failure asked for wins over an empty id.
    // ERROR_NOT_FOUND is 1168, which makes the code 0x80070490.
    if (control().fail == Failure::CreateNotifier)
        return refuse("create-notifier", refused_class, HRESULT_FROM_WIN32(ERROR_NOT_FOUND), "asked to fail");
    std::wstring id = text_of(app_id);
    // The stand-in's rule: a notifier needs an application to show its toasts for.
    if (id.empty())
        return refuse("create-notifier", refused_class, E_INVALIDARG, "an empty AppUserModelID");
    *notifier = (new Notifier(std::move(id)))->face();
    return S_OK;
}

// Like the toast's factory it keeps two tables: one refuses ActivateInstance, the other gives out
// notifiers. The class has static functions only, so there is no manager object to create.
class ManagerFactory final : public Runtime {
public:
    ManagerFactory()
        : Runtime("toast-notification-manager", manager_class)
    {
        static std::vector<void*> activation;
        static std::vector<void*> statics;
        const auto& activation_slots = standin::make_vtable(activation, 7,
            { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
                { 6, slot(not_activatable) } });
        add_face(__uuidof(IActivationFactory), activation_slots);
        // IToastNotificationManagerStatics: CreateToastNotifier (7 is WithId) and GetTemplateContent are
        // left unimplemented; the host asks for a notifier by its AppUserModelID only.
        add_face(iid_manager_statics,
            standin::make_vtable(statics, 9,
                { { 3, slot(get_iids) }, { 4, slot(get_runtime_class_name) }, { 5, slot(get_trust_level) },
                    { 7, slot(create_notifier_with_id) } }));
        add_common_faces(activation_slots);
    }
};

} // namespace

HRESULT activation_factory(HSTRING class_id, void** factory)
{
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    std::wstring name = text_of(class_id);
    // Comes before the name is compared, so every class fails while this is asked for, known or
    // not. The control file is read at each call, so one activation can fail and the next succeed.
    if (control().fail == Failure::ClassMissing)
        return refuse("activate", utf8(name.c_str()), REGDB_E_CLASSNOTREG, "asked to act as a system without it");
    // Each call makes a new factory and hands its first reference to the caller; none is kept for
    // the next call. Names must match exactly, case included.
    Object* made = nullptr;
    if (name == xml_document_class)
        made = new DocumentFactory;
    else if (name == notification_class)
        made = new NotificationFactory;
    else if (name == manager_class)
        made = new ManagerFactory;
    else
        return refuse("activate", utf8(name.c_str()), CLASS_E_CLASSNOTAVAILABLE, "not a class of the stand-in");
    *factory = made->face();
    return S_OK;
}

} // namespace toast_standin
