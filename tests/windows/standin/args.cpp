// The event arguments the stand-in hands to the host, and the web resource requests and responses.

#include "log.h"
#include "runtime.h"
#include "sha256.h"

namespace standin {

namespace {

// These ids are what a host passes to QueryInterface, so each must match the published interface
// exactly. The vtable given to add_face with an id must follow that interface's slot order.
constexpr GUID iid_web_message_args
    = { 0x0f99a40c, 0xe962, 0x4207, { 0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49 } };
constexpr GUID iid_frame_created_args
    = { 0x4d6e7b5e, 0x9baa, 0x11eb, { 0xa8, 0xb3, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03 } };
constexpr GUID iid_new_window_args = { 0x34acb11c, 0xfc37, 0x4418, { 0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9 } };
constexpr GUID iid_process_failed_args
    = { 0x8155a9a4, 0x1474, 0x4a86, { 0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca } };
constexpr GUID iid_process_failed_args_2
    = { 0x4dab9422, 0x46fa, 0x4c3e, { 0xa5, 0xd2, 0x41, 0xd2, 0x07, 0x1d, 0x36, 0x80 } };
constexpr GUID iid_navigation_completed_args
    = { 0x30d68b7d, 0x20d9, 0x4752, { 0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1 } };
constexpr GUID iid_navigation_completed_args_2
    = { 0xfdf8b738, 0xee1e, 0x4db2, { 0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92 } };
constexpr GUID iid_navigation_starting_args
    = { 0x5b495469, 0xe119, 0x438a, { 0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49 } };
constexpr GUID iid_navigation_starting_args_3
    = { 0xddffe494, 0x4942, 0x4bd2, { 0xab, 0x73, 0x35, 0xb8, 0xff, 0x40, 0xe1, 0x9f } };
constexpr GUID iid_request_headers = { 0xe86cac0e, 0x5523, 0x465c, { 0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60 } };
constexpr GUID iid_response_headers
    = { 0x03c5ff5a, 0x9b45, 0x4a88, { 0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c } };
constexpr GUID iid_response_view = { 0x79701053, 0x7759, 0x4162, { 0x8f, 0x7d, 0xf1, 0xb3, 0xf0, 0x84, 0x92, 0x8d } };
constexpr GUID iid_response_received_args
    = { 0xd1db483d, 0x6796, 0x4b8b, { 0x80, 0xfc, 0x13, 0x71, 0x2b, 0xb7, 0x16, 0xf4 } };
constexpr GUID iid_resource_requested_args
    = { 0x453e667f, 0x12c7, 0x49d4, { 0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a } };
constexpr GUID iid_resource_request
    = { 0x97055cd4, 0x512c, 0x4264, { 0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5 } };
constexpr GUID iid_resource_response
    = { 0xaafcc94f, 0xfa27, 0x48fd, { 0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9 } };

// Gives the caller its own copy through task_string. A null output pointer yields E_POINTER, and a
// failed copy yields E_OUTOFMEMORY with the output set to null.
HRESULT out_string(LPWSTR* out, const std::wstring& text)
{
    if (!out)
        return E_POINTER;
    *out = task_string(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// --- Web message ---

class WebMessageArgs final : public Object {
public:
    // Carries one message in two forms, JSON and plain text. The flag decides whether the plain
    // form may be read.
    WebMessageArgs(std::optional<std::wstring> source, std::wstring text, std::string json, bool is_string);
    // Empty when the engine cannot say which document sent the message.
    std::optional<std::wstring> m_source;
    // Still filled when the message is not a string, but as_string refuses to hand it out then.
    std::wstring m_text;
    std::string m_json;
    // Only a message that was a string has a string form.
    bool m_is_string;
};

// The functions behind the vtable. COM passes the interface pointer as the first argument, so they
// are static functions taking a face, and owner turns that face back into the object. The other
// Slots structs work the same way.
struct WebMessageSlots {
    static WebMessageArgs& self(void* face) { return owner<WebMessageArgs>(face); }
    static HRESULT STDMETHODCALLTYPE source(void* face, LPWSTR* out)
    {
        // A missing source is an error and not an empty string, so the host can tell "unknown"
        // from "blank". The output is cleared for callers that read it anyway.
        if (!self(face).m_source) {
            if (out)
                *out = nullptr;
            return E_FAIL;
        }
        return out_string(out, *self(face).m_source);
    }
    static HRESULT STDMETHODCALLTYPE as_json(void* face, LPWSTR* out)
    {
        return out_string(out, wide(self(face).m_json));
    }
    static HRESULT STDMETHODCALLTYPE as_string(void* face, LPWSTR* out)
    {
        // A message such as {"a":1} has only its JSON form, so asking for the string gives
        // E_INVALIDARG, while as_json still works.
        if (!self(face).m_is_string) {
            if (out)
                *out = nullptr;
            return E_INVALIDARG;
        }
        return out_string(out, self(face).m_text);
    }
};

WebMessageArgs::WebMessageArgs(std::optional<std::wstring> source, std::wstring text, std::string json, bool is_string)
    : Object("web-message-args")
    , m_source(std::move(source))
    , m_text(std::move(text))
    , m_json(std::move(json))
    , m_is_string(is_string)
{
    // Static, so one table serves all instances. Slots 0 to 2 belong to IUnknown, which is why the
    // listed slots start at 3 here and in the tables below. The total of 6 covers slots 0 to 5.
    static std::vector<void*> vtable;
    add_face(iid_web_message_args,
        make_vtable(vtable, 6,
            { { 3, slot(WebMessageSlots::source) }, { 4, slot(WebMessageSlots::as_json) },
                { 5, slot(WebMessageSlots::as_string) } }));
}

// --- Frame created ---

class FrameCreatedArgs final : public Object {
public:
    // Keeps the frame alive for as long as the event arguments exist: the constructor adds a
    // reference and dispose releases it.
    explicit FrameCreatedArgs(Frame* frame);
    Frame* m_frame;

private:
    void dispose() override { m_frame->release(); }
};

// Slot 3 of the interface. The pointer comes from the frame's give(), and give_out writes it to
// the caller's output.
HRESULT STDMETHODCALLTYPE created_frame(void* face, void** frame)
{
    return give_out(frame, owner<FrameCreatedArgs>(face).m_frame->give());
}

FrameCreatedArgs::FrameCreatedArgs(Frame* frame)
    : Object("frame-created-args")
    , m_frame(frame)
{
    static std::vector<void*> vtable;
    add_face(iid_frame_created_args, make_vtable(vtable, 4, { { 3, slot(created_frame) } }));
    // The frame belongs to the caller, so this object needs a reference of its own to match the
    // release in dispose.
    m_frame->add_ref();
}

// --- New window ---

class NewWindowArgs final : public Object {
public:
    NewWindowArgs(std::wstring uri, bool user);
    std::wstring m_uri;
    BOOL m_user;
    // Written by the host during the event through slot 6 and read back afterwards by
    // new_window_handled. It stays FALSE when the host does nothing.
    BOOL m_handled = FALSE;
};

struct NewWindowSlots {
    static NewWindowArgs& self(void* face) { return owner<NewWindowArgs>(face); }
    static HRESULT STDMETHODCALLTYPE uri(void* face, LPWSTR* out) { return out_string(out, self(face).m_uri); }
    // A host cannot supply its own window here. The matching getter answers null, so "no window
    // given" is the one state it reports.
    static HRESULT STDMETHODCALLTYPE put_new_window(void*, void*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE get_new_window(void*, void** window) { return give_out(window, nullptr); }
    static HRESULT STDMETHODCALLTYPE put_handled(void* face, BOOL handled)
    {
        self(face).m_handled = handled;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_handled(void* face, BOOL* handled)
    {
        return give_out(handled, self(face).m_handled);
    }
    static HRESULT STDMETHODCALLTYPE user_initiated(void* face, BOOL* user)
    {
        return give_out(user, self(face).m_user);
    }
};

NewWindowArgs::NewWindowArgs(std::wstring uri, bool user)
    : Object("new-window-args")
    , m_uri(std::move(uri))
    , m_user(user ? TRUE : FALSE)
{
    using S = NewWindowSlots;
    static std::vector<void*> vtable;
    // The count of 11 covers slots 0 to 10. Slots 9 and 10 are part of the table's length but have
    // no function listed here.
    add_face(iid_new_window_args,
        make_vtable(vtable, 11,
            { { 3, slot(S::uri) }, { 4, slot(S::put_new_window) }, { 5, slot(S::get_new_window) },
                { 6, slot(S::put_handled) }, { 7, slot(S::get_handled) }, { 8, slot(S::user_initiated) } }));
}

// --- Process failed ---

class ProcessFailedArgs final : public Object {
public:
    // Only the kind varies between instances; the other listed slots give the same answer each
    // time.
    explicit ProcessFailedArgs(int kind);
    int m_kind;
};

struct ProcessFailedSlots {
    static HRESULT STDMETHODCALLTYPE kind(void* face, int* kind)
    {
        return give_out(kind, owner<ProcessFailedArgs>(face).m_kind);
    }
    // Ignores the object and serves both slot 4 and slot 5, which share the signature of an int
    // output.
    static HRESULT STDMETHODCALLTYPE zero(void*, int* value) { return give_out(value, 0); }
    static HRESULT STDMETHODCALLTYPE description(void*, LPWSTR* out) { return out_string(out, L""); }
};

ProcessFailedArgs::ProcessFailedArgs(int kind)
    : Object("process-failed-args")
    , m_kind(kind)
{
    using S = ProcessFailedSlots;
    // The second interface version extends the first without moving its slots, so the longer table
    // fits both. Both ids are registered so that a query for either one finds this object.
    static std::vector<void*> vtable;
    make_vtable(
        vtable, 8, { { 3, slot(S::kind) }, { 4, slot(S::zero) }, { 5, slot(S::zero) }, { 6, slot(S::description) } });
    add_face(iid_process_failed_args, vtable);
    add_face(iid_process_failed_args_2, vtable);
}

// --- Navigation completed ---

class NavigationCompletedArgs final : public Object {
public:
    // Holds the outcome of one navigation. The bool is turned into a BOOL once, so the getter can
    // pass the stored value on unchanged.
    NavigationCompletedArgs(bool success, int status, int http_status, uint64_t id);
    BOOL m_success;
    int m_status;
    int m_http_status;
    // NavigationStartingArgs has an id of the same type, which is how a host can pair the start of
    // a navigation with its end.
    uint64_t m_id;
};

struct NavigationCompletedSlots {
    static NavigationCompletedArgs& self(void* face) { return owner<NavigationCompletedArgs>(face); }
    static HRESULT STDMETHODCALLTYPE success(void* face, BOOL* value) { return give_out(value, self(face).m_success); }
    static HRESULT STDMETHODCALLTYPE status(void* face, int* value) { return give_out(value, self(face).m_status); }
    static HRESULT STDMETHODCALLTYPE id(void* face, UINT64* value) { return give_out(value, self(face).m_id); }
    static HRESULT STDMETHODCALLTYPE http_status(void* face, int* value)
    {
        return give_out(value, self(face).m_http_status);
    }
};

NavigationCompletedArgs::NavigationCompletedArgs(bool success, int status, int http_status, uint64_t id)
    : Object("navigation-completed-args")
    , m_success(success ? TRUE : FALSE)
    , m_status(status)
    , m_http_status(http_status)
    , m_id(id)
{
    using S = NavigationCompletedSlots;
    static std::vector<void*> vtable;
    // One vtable for both versions: the second only adds the document's HTTP status at slot 6.
    make_vtable(vtable, 7,
        { { 3, slot(S::success) }, { 4, slot(S::status) }, { 5, slot(S::id) }, { 6, slot(S::http_status) } });
    add_face(iid_navigation_completed_args, vtable);
    add_face(iid_navigation_completed_args_2, vtable);
}

// --- Navigation starting ---

// Request or response headers, looked up by name without regard to case, as HTTP's are.
class Headers final : public Object {
public:
    // The iid selects which of two slot layouts the object gets. The lookup code behind both
    // layouts is the same.
    Headers(const GUID& iid, nlohmann::json headers);
    nlohmann::json m_headers;
    // Returns null when nothing matches. A found pointer leads into m_headers, so it is valid only
    // while this object lives and its headers are unchanged.
    const nlohmann::json* find(const wchar_t* name) const;
};

struct HeadersSlots {
    static Headers& self(void* face) { return owner<Headers>(face); }
    static HRESULT STDMETHODCALLTYPE get(void* face, LPCWSTR name, LPWSTR* value)
    {
        // A null name ends up here as "not found" too, because find returns null for it.
        const nlohmann::json* found = self(face).find(name);
        if (!found) {
            if (value)
                *value = nullptr;
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        }
        // String values are returned without JSON quotes. Anything else is shown as its JSON text,
        // so the number 42 becomes "42" and a null becomes "null".
        return out_string(value, wide(found->is_string() ? found->get<std::string>() : found->dump()));
    }
    static HRESULT STDMETHODCALLTYPE contains(void* face, LPCWSTR name, BOOL* value)
    {
        return give_out(value, self(face).find(name) ? TRUE : FALSE);
    }
};

Headers::Headers(const GUID& iid, nlohmann::json headers)
    : Object("headers")
    , m_headers(headers.is_object() ? std::move(headers) : nlohmann::json::object())
{
    using S = HeadersSlots;
    // Two tables are needed because request and response headers have the same functions at
    // different slots. With one shared static, the kind built later would disturb the other.
    static std::vector<void*> request_vtable;
    static std::vector<void*> response_vtable;
    // Request headers: 3 GetHeader, 5 Contains; response headers: 4 Contains, 5 GetHeader.
    if (IsEqualGUID(iid, iid_request_headers))
        add_face(iid, make_vtable(request_vtable, 9, { { 3, slot(S::get) }, { 5, slot(S::contains) } }));
    else
        add_face(iid, make_vtable(response_vtable, 8, { { 4, slot(S::contains) }, { 5, slot(S::get) } }));
}

const nlohmann::json* Headers::find(const wchar_t* name) const
{
    if (!name)
        return nullptr;
    std::string wanted = utf8(name);
    // The JSON object's own lookup is case-sensitive, so the keys are compared one by one. If two
    // keys differ only in case, the first in the object's sorted order wins, for example
    // "Content-Type" before "content-type".
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (lstrcmpiA(it.key().c_str(), wanted.c_str()) == 0)
            return &it.value();
    }
    return nullptr;
}

// Describes a navigation that is about to start and carries the host's decision back: the host may
// set m_cancel, and navigation_cancelled reads it after the event.
class NavigationStartingArgs final : public Object {
public:
    NavigationStartingArgs(std::wstring uri, uint64_t id, bool user, bool redirected, int kind, nlohmann::json headers);
    std::wstring m_uri;
    uint64_t m_id;
    BOOL m_user;
    BOOL m_redirected;
    // Stays FALSE unless the host calls slot 8, so a navigation goes ahead by default.
    BOOL m_cancel = FALSE;
    int m_kind;
    Headers* m_headers;

private:
    // The Headers object was created by this object's constructor, so this release gives up the
    // creator's reference and no add_ref is needed first.
    void dispose() override { m_headers->release(); }
};

struct NavigationStartingSlots {
    static NavigationStartingArgs& self(void* face) { return owner<NavigationStartingArgs>(face); }
    static HRESULT STDMETHODCALLTYPE uri(void* face, LPWSTR* out) { return out_string(out, self(face).m_uri); }
    static HRESULT STDMETHODCALLTYPE user(void* face, BOOL* value) { return give_out(value, self(face).m_user); }
    static HRESULT STDMETHODCALLTYPE redirected(void* face, BOOL* value)
    {
        return give_out(value, self(face).m_redirected);
    }
    static HRESULT STDMETHODCALLTYPE headers(void* face, void** out)
    {
        return give_out(out, self(face).m_headers->give());
    }
    static HRESULT STDMETHODCALLTYPE get_cancel(void* face, BOOL* value)
    {
        return give_out(value, self(face).m_cancel);
    }
    static HRESULT STDMETHODCALLTYPE put_cancel(void* face, BOOL value)
    {
        // Stored as given. A BOOL may be any non-zero value, which is why navigation_cancelled
        // compares with FALSE and not with TRUE.
        self(face).m_cancel = value;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE id(void* face, UINT64* value) { return give_out(value, self(face).m_id); }
    static HRESULT STDMETHODCALLTYPE kind(void* face, int* value) { return give_out(value, self(face).m_kind); }
};

NavigationStartingArgs::NavigationStartingArgs(
    std::wstring uri, uint64_t id, bool user, bool redirected, int kind, nlohmann::json headers)
    : Object("navigation-starting-args")
    , m_uri(std::move(uri))
    , m_id(id)
    , m_user(user ? TRUE : FALSE)
    , m_redirected(redirected ? TRUE : FALSE)
    , m_kind(kind)
    , m_headers(new Headers(iid_request_headers, std::move(headers)))
{
    using S = NavigationStartingSlots;
    // The count of 13 is set by the highest slot used, 12 for the kind.
    static std::vector<void*> vtable;
    // One vtable for both versions: `…Args3` adds two slots of `…Args2` (not implemented) and the kind.
    make_vtable(vtable, 13,
        { { 3, slot(S::uri) }, { 4, slot(S::user) }, { 5, slot(S::redirected) }, { 6, slot(S::headers) },
            { 7, slot(S::get_cancel) }, { 8, slot(S::put_cancel) }, { 9, slot(S::id) }, { 12, slot(S::kind) } });
    add_face(iid_navigation_starting_args, vtable);
    add_face(iid_navigation_starting_args_3, vtable);
}

// --- A response as it arrived ---

class ResponseView final : public Object {
public:
    // Status and headers only. The headers are built with the response iid, so they get the layout
    // with Contains before GetHeader.
    ResponseView(int status, nlohmann::json headers);
    int m_status;
    Headers* m_headers;

private:
    void dispose() override { m_headers->release(); }
};

struct ResponseViewSlots {
    static ResponseView& self(void* face) { return owner<ResponseView>(face); }
    static HRESULT STDMETHODCALLTYPE headers(void* face, void** out)
    {
        return give_out(out, self(face).m_headers->give());
    }
    static HRESULT STDMETHODCALLTYPE status(void* face, int* value) { return give_out(value, self(face).m_status); }
};

ResponseView::ResponseView(int status, nlohmann::json headers)
    : Object("response-view")
    , m_status(status)
    , m_headers(new Headers(iid_response_headers, std::move(headers)))
{
    using S = ResponseViewSlots;
    static std::vector<void*> vtable;
    // Slots 5 and 6 are counted in the length of 7 but have no function listed.
    add_face(iid_response_view, make_vtable(vtable, 7, { { 3, slot(S::headers) }, { 4, slot(S::status) } }));
}

class ResponseReceivedArgs final : public Object {
public:
    // Takes over the caller's references to both objects without adding any, unlike
    // FrameCreatedArgs. Pass newly made objects, or add a reference first.
    ResponseReceivedArgs(Object* request, ResponseView* response);
    Object* m_request;
    ResponseView* m_response;

private:
    void dispose() override
    {
        // Gives up the two references taken over in the constructor. Pointers already handed to
        // the host go through give() and are not affected by the field itself.
        m_request->release();
        m_response->release();
    }
};

struct ResponseReceivedSlots {
    static ResponseReceivedArgs& self(void* face) { return owner<ResponseReceivedArgs>(face); }
    static HRESULT STDMETHODCALLTYPE request(void* face, void** out)
    {
        return give_out(out, self(face).m_request->give());
    }
    static HRESULT STDMETHODCALLTYPE response(void* face, void** out)
    {
        return give_out(out, self(face).m_response->give());
    }
};

ResponseReceivedArgs::ResponseReceivedArgs(Object* request, ResponseView* response)
    : Object("web-resource-response-received-args")
    , m_request(request)
    , m_response(response)
{
    using S = ResponseReceivedSlots;
    static std::vector<void*> vtable;
    add_face(iid_response_received_args, make_vtable(vtable, 5, { { 3, slot(S::request) }, { 4, slot(S::response) } }));
}

// --- Web resource request and response ---

class Request final : public Object {
public:
    // A request reduced to its address. It is used both for a received response and for a
    // requested resource.
    explicit Request(std::wstring uri);
    std::wstring m_uri;
};

struct RequestSlots {
    static HRESULT STDMETHODCALLTYPE uri(void* face, LPWSTR* out)
    {
        return out_string(out, owner<Request>(face).m_uri);
    }
    // The method is fixed and the body is absent, so a host sees a plain GET whatever led to the
    // request.
    static HRESULT STDMETHODCALLTYPE method(void*, LPWSTR* out) { return out_string(out, L"GET"); }
    static HRESULT STDMETHODCALLTYPE content(void*, void** stream) { return give_out(stream, nullptr); }
};

Request::Request(std::wstring uri)
    : Object("request")
    , m_uri(std::move(uri))
{
    static std::vector<void*> vtable;
    // Only the getters at slots 3, 5 and 7 are listed; the slots between them have no function
    // given here.
    add_face(iid_resource_request,
        make_vtable(vtable, 10,
            { { 3, slot(RequestSlots::uri) }, { 5, slot(RequestSlots::method) }, { 7, slot(RequestSlots::content) } }));
}

class Response final : public Object {
public:
    // Keeps the body as bytes already read from the stream and the headers as the raw text block.
    // The block is split only for the log, in header_object.
    Response(std::string body, int status, std::wstring reason, std::wstring headers);
    std::string m_body;
    int m_status;
    std::wstring m_reason;
    std::wstring m_headers;
};

struct ResponseSlots {
    static Response& self(void* face) { return owner<Response>(face); }
    static HRESULT STDMETHODCALLTYPE status(void* face, int* status) { return give_out(status, self(face).m_status); }
    static HRESULT STDMETHODCALLTYPE put_status(void* face, int status)
    {
        self(face).m_status = status;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE reason(void* face, LPWSTR* out) { return out_string(out, self(face).m_reason); }
    static HRESULT STDMETHODCALLTYPE put_reason(void* face, LPCWSTR reason)
    {
        // A std::wstring must not be assigned from a null pointer, so null becomes an empty
        // reason.
        self(face).m_reason = reason ? reason : L"";
        return S_OK;
    }
};

Response::Response(std::string body, int status, std::wstring reason, std::wstring headers)
    : Object("response")
    , m_body(std::move(body))
    , m_status(status)
    , m_reason(std::move(reason))
    , m_headers(std::move(headers))
{
    using S = ResponseSlots;
    static std::vector<void*> vtable;
    // The table starts its listed functions at slot 6. Slots 3 to 5 are counted in the length but
    // have no function given.
    add_face(iid_resource_response,
        make_vtable(vtable, 10,
            { { 6, slot(S::status) }, { 7, slot(S::put_status) }, { 8, slot(S::reason) },
                { 9, slot(S::put_reason) } }));
}

class ResourceRequestedArgs final : public Object {
public:
    // Offers one request to the host and collects its answer. The host calls put_response during
    // the event, and response_of reads the result afterwards.
    ResourceRequestedArgs(std::wstring uri, int context);
    Request* m_request;
    // Null means that the host has not answered the request.
    Response* m_response = nullptr;
    int m_context;

private:
    void dispose() override
    {
        // The request was made in the constructor and is released in any case, while a response
        // exists only if the host set one.
        m_request->release();
        if (m_response)
            m_response->release();
    }
};

struct ResourceRequestedSlots {
    static ResourceRequestedArgs& self(void* face) { return owner<ResourceRequestedArgs>(face); }
    static HRESULT STDMETHODCALLTYPE request(void* face, void** out)
    {
        return give_out(out, self(face).m_request->give());
    }
    static HRESULT STDMETHODCALLTYPE response(void* face, void** out)
    {
        // Before the host has set a response this succeeds with a null pointer and is not an
        // error.
        return give_out(out, self(face).m_response ? self(face).m_response->give() : nullptr);
    }
    static HRESULT STDMETHODCALLTYPE put_response(void* face, void* response)
    {
        auto& args = self(face);
        if (!response)
            return E_INVALIDARG;
        // The host passes an interface pointer, which is a Face; its owner is the object behind
        // it. It has to be one made by make_web_resource_response, as the cast below relies on
        // that.
        Object* given = static_cast<Face*>(response)->owner;
        // The new response gains its reference before the old one loses its own. If the host sets
        // the same object twice, releasing first could destroy it while it is still needed.
        given->add_ref();
        if (args.m_response)
            args.m_response->release();
        args.m_response = static_cast<Response*>(given);
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE context(void* face, int* context)
    {
        return give_out(context, self(face).m_context);
    }
};

ResourceRequestedArgs::ResourceRequestedArgs(std::wstring uri, int context)
    : Object("web-resource-requested-args")
    , m_request(new Request(std::move(uri)))
    , m_context(context)
{
    using S = ResourceRequestedSlots;
    static std::vector<void*> vtable;
    add_face(iid_resource_requested_args,
        make_vtable(vtable, 8,
            { { 3, slot(S::request) }, { 4, slot(S::response) }, { 5, slot(S::put_response) },
                { 7, slot(S::context) } }));
}

// Copies the whole stream into memory. A null stream is allowed and gives an empty body.
std::string read_stream(IStream* stream)
{
    std::string bytes;
    if (!stream)
        return bytes;
    LARGE_INTEGER start {};
    // A host may have just written the stream and left its position at the end, so reading starts
    // from the beginning.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG got = 0;
    // A short read is not the end; only a failure or zero bytes stops the loop. A 10000-byte
    // stream is read as 4096, 4096 and 1808 bytes, then 0.
    while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &got)) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

// "Name: value" lines separated by CRLF, as the host passes them to CreateWebResourceResponse.
nlohmann::json header_object(const std::wstring& block)
{
    nlohmann::json headers = nlohmann::json::object();
    std::string text = utf8(block.c_str());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // The last line may lack its CRLF, in which case the rest of the text is taken. Empty
        // lines give no entry.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Splits at the first colon only, so "Host: a:80" gives the name "Host" and the value
        // "a:80".
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // Removes a single space after the colon; further spaces stay part of the value.
            if (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            // A repeated name overwrites the earlier value, so the result shows only the last one.
            // Names differing in case remain separate entries.
            headers[line.substr(0, colon)] = value;
        } else if (!line.empty()) {
            headers[line] = nullptr; // not a header line: shown so a test sees it
        }
        if (end == std::string::npos)
            break;
        // Skips the two characters of the CRLF. If the text ends with one, start equals the size
        // and the loop ends.
        start = end + 2;
    }
    return headers;
}

// Turns three bytes into four characters. The two bytes of "Ma" form the chunk 0x4D6100, whose
// six-bit groups 19, 22 and 4 give "TWE", and "=" fills the missing fourth place.
std::string base64(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char can be signed. A byte such as 0xFF would
        // otherwise widen to a negative number and set bits that belong to its neighbours.
        uint32_t chunk = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            chunk |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            chunk |= uint8_t(bytes[i + 2]);
        text += alphabet[(chunk >> 18) & 63];
        text += alphabet[(chunk >> 12) & 63];
        // The third character exists only if there was a second byte, and the fourth only if there
        // was a third; padding takes their place.
        text += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return text;
}

} // namespace

// Accepts a message as JSON or as plain text. When JSON is given it decides the form: a JSON
// string is decoded for as_string, while other JSON keeps the text but marks the message as not a
// string.
Object* make_web_message_args(
    const std::optional<std::wstring>& source, const std::wstring& text, const std::optional<std::string>& json)
{
    if (json) {
        // The last argument turns exceptions off, so malformed JSON gives a discarded value. It is
        // then treated as not a string, and the original JSON text is still passed on.
        nlohmann::json parsed = nlohmann::json::parse(*json, nullptr, false);
        bool is_string = !parsed.is_discarded() && parsed.is_string();
        return new WebMessageArgs(source, is_string ? wide(parsed.get<std::string>()) : text, *json, is_string);
    }
    // Plain text is a string message by definition, so its JSON form is made by quoting and
    // escaping it: hi becomes "hi" with the quotes.
    return new WebMessageArgs(source, text, nlohmann::json(utf8(text.c_str())).dump(), true);
}

Object* make_frame_created_args(Frame* frame)
{
    return new FrameCreatedArgs(frame);
}

Object* make_new_window_args(const std::wstring& uri, bool user)
{
    return new NewWindowArgs(uri, user);
}

// Call after the event has been raised, with an object from make_new_window_args; the cast does
// not check the type.
BOOL new_window_handled(Object* args)
{
    return static_cast<NewWindowArgs*>(args)->m_handled;
}

Object* make_navigation_starting_args(
    const std::wstring& uri, uint64_t id, bool user, bool redirected, int kind, const nlohmann::json& headers)
{
    return new NavigationStartingArgs(uri, id, user, redirected, kind, headers);
}

// As with new_window_handled, the object must come from the matching make function, here
// make_navigation_starting_args.
bool navigation_cancelled(Object* args)
{
    return static_cast<NavigationStartingArgs*>(args)->m_cancel != FALSE;
}

Object* make_response_received_args(const std::wstring& uri, int status, const nlohmann::json& headers)
{
    // Both parts are created here, and their first references pass to the arguments object, which
    // releases them in dispose.
    return new ResponseReceivedArgs(new Request(uri), new ResponseView(status, headers));
}

Object* make_navigation_completed_args(bool success, int status, int http_status, uint64_t id)
{
    return new NavigationCompletedArgs(success, status, http_status, id);
}

Object* make_process_failed_args(int kind)
{
    return new ProcessFailedArgs(kind);
}

Object* make_web_resource_requested_args(const std::wstring& uri, int context)
{
    return new ResourceRequestedArgs(uri, context);
}

// Returns null if the host gave no response. No reference is added, so the pointer is valid only
// while args lives and its response is not replaced.
Object* response_of(Object* args)
{
    return static_cast<ResourceRequestedArgs*>(args)->m_response;
}

// Logs the body as a hash and a length, so a test can check its content without the log holding
// the bytes. The object must be a Response and not null.
void log_response(const std::wstring& uri, Object* object)
{
    auto* response = static_cast<Response*>(object);
    log_event("response",
        { { "uri", utf8(uri.c_str()) }, { "status", response->m_status },
            { "headers", header_object(response->m_headers) }, { "body_sha256", sha256_hex(response->m_body) },
            { "body_length", response->m_body.size() } });
}

// Packs the response as JSON for the engine. Headers stay one text block here, unlike in the log,
// and the body is base64 because JSON strings must be valid UTF-8 and a body may hold any bytes.
nlohmann::json response_for_engine(Object* object)
{
    auto* response = static_cast<Response*>(object);
    return { { "status", response->m_status }, { "reason", utf8(response->m_reason.c_str()) },
        { "headers", utf8(response->m_headers.c_str()) }, { "body", base64(response->m_body) } };
}

Object* make_web_resource_response(IStream* content, int status, const wchar_t* reason, const wchar_t* headers)
{
    // The stream is read at once, so the response keeps no reference to it and later changes to
    // the stream have no effect. A null reason or header block becomes empty text.
    return new Response(read_stream(content), status, reason ? reason : L"", headers ? headers : L"");
}

} // namespace standin
