/*
 * Declares, for direct calls across a COM boundary, the objects a WebView2 runtime passes to its
 * host and the callback interfaces the host implements in return. The host gives a handler to an
 * add_ method or an asynchronous create call, and the runtime later calls its Invoke with a sender
 * and an argument object, or with an error code and a result. Nothing has a body here: the order
 * of the virtual methods is the binary contract, so the trailing numbers are vtable slots, counted
 * from 3 because the IUnknown methods fill 0 to 2. Inserting, removing or reordering a method
 * makes calls land on the wrong function without any compile error. Later interface versions
 * derive from earlier ones, so their slots continue the same count.
 */
#pragma once

// The WebView2 objects that events hand to us (event arguments, web resource requests and responses,
// frames) and the handler interfaces we implement (one Invoke at slot 3; see handler.h). Same rules as
// webview2.h.

#include "toolkit/win32/com/guid.h"
#include "toolkit/win32/com/unknown.h"

#include <windows.h>

#include <eventtoken.h>
#include <objidl.h>

namespace tk::win32::com {

// Declared ahead because the types refer to each other in a circle: a frame's add_Destroyed takes
// a handler whose Invoke takes a frame. Pointers are all the signatures need, so incomplete types
// are enough; calling a method on one needs its full definition.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2Frame;
struct ICoreWebView2FrameCreatedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebResourceResponseReceivedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceResponse;

// The fixed int type sets the size that crosses the binary boundary and lets a variable hold a
// number that has no enumerator here.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
    // Zero is an ordinary value meaning no filtering by kind of resource. It is not a bit mask,
    // unlike the ALL of the source kinds below.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};

// Flags: where a request comes from (a document, iframes included, or a worker).
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : unsigned {
    // Every bit is set, so any source flag tests as included. The value does not fit in a signed
    // int, hence the unsigned underlying type.
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xffffffffu,
};

// Newer runtimes can report kinds above 3, so a switch over this enum needs a default branch.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : int {
    // This is the severe case: the web view objects that depended on the browser process stop
    // working and have to be created again.
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    // The web view object itself survives the loss of its renderer, so a reload can bring the page
    // back.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    // Only a frame's content is lost here, while the top document can keep running; treating it
    // like value 1 would throw away a working page.
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
};

// Why a top-level load failed; only the values this backend tells apart.
enum COREWEBVIEW2_WEB_ERROR_STATUS : int {
    COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
    // Values 1 to 5 all concern certificates, and one of them, 3, is about the client's
    // certificate and not the server's.
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
    COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
    COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
    COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
    // The numbering jumps from 7 to 9, so the explicit values must stay: with implicit numbering
    // this would become 8 and each later status would be off by one.
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
    COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
    COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
    COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
    COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
};

enum COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL : int {
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL = 0,
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW = 1,
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
};

// Completion handler for creating the environment, the first object needed; controllers are
// created from it. The same handler type serves both entry point signatures at the end of the
// header.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : Unknown {
    // A static member takes no room in the object or the vtable. It is the identity a
    // QueryInterface call compares, so it must belong to exactly the method layout declared below
    // it.
    static constexpr GUID iid = guid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
    // Test error before using environment, which is only meaningful on success. The pointer is
    // borrowed for the length of the call, so keeping it takes an AddRef.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* environment) = 0;

protected:
    // Protected and non-virtual on purpose, here and in the other interfaces. A virtual destructor
    // would add vtable entries and shift the slots, while a public one would allow delete on an
    // object whose lifetime belongs to Release.
    ~ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler() = default;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : Unknown {
    static constexpr GUID iid = guid("6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
    // Creating a controller is asynchronous too, so code that needs the web view has to continue
    // from here and not from the line after the create call.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* controller) = 0;

protected:
    ~ICoreWebView2CreateCoreWebView2ControllerCompletedHandler() = default;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : Unknown {
    static constexpr GUID iid = guid("b99369f3-9b11-47b5-bc6f-8e7895fcea17");
    // The id names the registered script and is what a later removal asks for. The string belongs
    // to the caller, so copy it if it must outlive Invoke.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;

protected:
    ~ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler() = default;
};

struct ICoreWebView2WebMessageReceivedEventHandler : Unknown {
    static constexpr GUID iid = guid("57213f19-00e6-49fa-8e07-898ea01ecbd2");
    // The args object belongs to this one event. Read what is needed before returning, or hold a
    // reference.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;

protected:
    ~ICoreWebView2WebMessageReceivedEventHandler() = default;
};

struct ICoreWebView2WebResourceRequestedEventHandler : Unknown {
    static constexpr GUID iid = guid("ab00b74c-15f1-4646-80e8-e76341d25d71");
    // Runs before the request is answered, so the handler can supply a response of its own through
    // args. It is called for requests that match a filter registered on the web view; without a
    // filter it stays silent.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args)
        = 0;

protected:
    ~ICoreWebView2WebResourceRequestedEventHandler() = default;
};

struct ICoreWebView2NewWindowRequestedEventHandler : Unknown {
    static constexpr GUID iid = guid("d4c185fe-c81c-4989-97af-2d3fa7ab5651");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;

protected:
    ~ICoreWebView2NewWindowRequestedEventHandler() = default;
};

struct ICoreWebView2ProcessFailedEventHandler : Unknown {
    static constexpr GUID iid = guid("79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;

protected:
    ~ICoreWebView2ProcessFailedEventHandler() = default;
};

struct ICoreWebView2NavigationStartingEventHandler : Unknown {
    static constexpr GUID iid = guid("9adbe429-f36d-432b-9ddc-f8881fbd76e3");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;

protected:
    ~ICoreWebView2NavigationStartingEventHandler() = default;
};

struct ICoreWebView2WebResourceResponseReceivedEventHandler : Unknown {
    static constexpr GUID iid = guid("7de9898a-24f5-40c3-a2de-d4f458e69828");
    // Observes an answer that has already arrived: the args give a read-only view of the response,
    // in contrast to the requested event above, whose args accept one.
    virtual HRESULT STDMETHODCALLTYPE Invoke(
        ICoreWebView2* sender, ICoreWebView2WebResourceResponseReceivedEventArgs* args)
        = 0;

protected:
    ~ICoreWebView2WebResourceResponseReceivedEventHandler() = default;
};

struct ICoreWebView2NavigationCompletedEventHandler : Unknown {
    static constexpr GUID iid = guid("d33a35bf-1c49-4f98-93ab-006e0533fe1c");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args)
        = 0;

protected:
    ~ICoreWebView2NavigationCompletedEventHandler() = default;
};

struct ICoreWebView2FrameCreatedEventHandler : Unknown {
    static constexpr GUID iid = guid("38059770-9baa-11eb-a8b3-0242ac130003");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2FrameCreatedEventArgs* args) = 0;

protected:
    ~ICoreWebView2FrameCreatedEventHandler() = default;
};

// Same arguments as the web view's FrameCreated handler, but the sender is the parent frame. The
// two have different identifiers and sender types, so one handler object cannot stand in for the
// other.
struct ICoreWebView2FrameChildFrameCreatedEventHandler : Unknown {
    static constexpr GUID iid = guid("569e40e7-46b7-563d-83ae-1073155664d7");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender, ICoreWebView2FrameCreatedEventArgs* args) = 0;

protected:
    ~ICoreWebView2FrameChildFrameCreatedEventHandler() = default;
};

struct ICoreWebView2FrameDestroyedEventHandler : Unknown {
    static constexpr GUID iid = guid("59dd7b4c-9baa-11eb-a8b3-0242ac130003");
    // The second argument is a bare IUnknown with no event data to read, so sender is what tells
    // which frame has gone.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender, IUnknown* args) = 0;

protected:
    ~ICoreWebView2FrameDestroyedEventHandler() = default;
};

struct ICoreWebView2FrameWebMessageReceivedEventHandler : Unknown {
    static constexpr GUID iid = guid("e371e005-6d1d-4517-934b-a8f1629c62a5");
    // Shares its argument type with the web view's message event; only the sender differs, so the
    // code that reads a message can serve both.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* args)
        = 0;

protected:
    ~ICoreWebView2FrameWebMessageReceivedEventHandler() = default;
};

// --- Event arguments and what they carry ---

struct ICoreWebView2HttpRequestHeaders : Unknown {
    static constexpr GUID iid = guid("e86cac0e-5523-465c-b536-8fb9fc8c8c60");
    // The returned string is allocated for the caller and must be freed with CoTaskMemFree, as
    // with the other LPWSTR* results in this header. An absent header makes the call fail, so
    // check the HRESULT before touching value.
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0; // 3
    // The iterator type is left as void** because only the pointer's size matters for the layout.
    // The method has to stay declared to keep Contains at slot 5.
    virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, void** iterator) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0; // 5

protected:
    ~ICoreWebView2HttpRequestHeaders() = default;
};

// The order differs from the request headers: Contains is slot 4 here and 5 there, GetHeader is
// slot 5 here and 3 there. A pointer to one cast to the other would therefore call the wrong
// method.
struct ICoreWebView2HttpResponseHeaders : Unknown {
    static constexpr GUID iid = guid("03c5ff5a-9b45-4a88-881c-89a9f328619c");
    // Adds a header and does not replace an existing one of the same name, since HTTP allows
    // repeated headers.
    virtual HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0; // 5

protected:
    ~ICoreWebView2HttpResponseHeaders() = default;
};

struct ICoreWebView2NavigationStartingEventArgs : Unknown {
    static constexpr GUID iid = guid("5b495469-e119-438a-9b18-7604f25f2e49");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0; // 4
    // A server redirect raises the starting event again for the same navigation, with this value
    // TRUE, so one load can produce several starting events.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0; // 7
    // Takes effect only if set while the event is being handled; once Invoke returns, the runtime
    // acts on the value. BOOL is a four-byte integer, not C++ bool.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0; // 8
    // Pairs this event with the completed event's get_NavigationId. Comparing the two ids tells a
    // late completion of an earlier load from that of the current one.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0; // 9

protected:
    ~ICoreWebView2NavigationStartingEventArgs() = default;
};

enum COREWEBVIEW2_NAVIGATION_KIND : int {
    COREWEBVIEW2_NAVIGATION_KIND_RELOAD = 0,
    COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD = 1,
    COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT = 2,
};

// What kind of navigation it is (runtimes from 1.0.1901 on); `…Args2`'s two slots come first.
struct ICoreWebView2NavigationStartingEventArgs3 : ICoreWebView2NavigationStartingEventArgs {
    static constexpr GUID iid = guid("ddffe494-4942-4bd2-ab73-35b8ff40e19f");
    // The base interface ends at slot 9, so this pair takes 10 and 11 and get_NavigationKind lands
    // on 12. Without the pair, asking for the kind would call slot 10 instead.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalAllowedFrameAncestors(LPWSTR* value) = 0; // 10
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalAllowedFrameAncestors(LPCWSTR value) = 0; // 11
    // Reach this through QueryInterface with the iid above and expect that to fail on runtimes
    // without the interface; a plain cast from the base pointer would read past the end of an
    // older vtable.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* kind) = 0; // 12

protected:
    ~ICoreWebView2NavigationStartingEventArgs3() = default;
};

struct ICoreWebView2WebMessageReceivedEventArgs : Unknown {
    static constexpr GUID iid = guid("0f99a40c-e962-4207-9e92-e3d542eff849");
    // The URI of the document that posted the message. A frame or a navigated page can be the
    // sender, so use this value, not the address last loaded, to decide whether to accept a
    // message.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0; // 3
    // Works for any posted value, since it is serialised: a posted string abc arrives as "abc"
    // with its quotes, while an object arrives as JSON text.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0; // 4
    // Succeeds only if the page posted a string, and then gives it without JSON quoting. For an
    // object or a number it returns a failure code, so the HRESULT decides whether text may be
    // read.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0; // 5

protected:
    ~ICoreWebView2WebMessageReceivedEventArgs() = default;
};

struct ICoreWebView2WebResourceRequest : Unknown {
    static constexpr GUID iid = guid("97055cd4-512c-4264-8b5f-e3f446cea6a5");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0; // 6
    // The request body as a stream. A request without a body, such as a usual GET, yields a null
    // stream, so check the pointer as well as the HRESULT.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0; // 8
    // Typed void**, so the compiler does not check what the caller stores the result in. It is
    // still a COM reference that the caller has to release.
    virtual HRESULT STDMETHODCALLTYPE get_Headers(void** headers) = 0; // 9

protected:
    ~ICoreWebView2WebResourceRequest() = default;
};

struct ICoreWebView2WebResourceResponse : Unknown {
    static constexpr GUID iid = guid("aafcc94f-fa27-48fd-97df-830ef75aaec9");
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0; // 3
    // The runtime reads the body from this stream after the call, so the stream must stay readable
    // and be positioned at the first byte to send.
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE get_Headers(void** headers) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) = 0; // 9

protected:
    ~ICoreWebView2WebResourceResponse() = default;
};

// The answer to a request as it arrived (ICoreWebView2_2's WebResourceResponseReceived).
struct ICoreWebView2WebResourceResponseView : Unknown {
    static constexpr GUID iid = guid("79701053-7759-4162-8f7d-f1b3f084928d");
    // Returns the typed response headers, unlike the void** of the writable response above, so
    // AppendHeader, Contains and GetHeader can be called on the result directly.
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0; // 3
    // Slot 4 here but 6 on the writable response: the two response types are unrelated interfaces
    // and must not be cast to each other.
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0; // 4

protected:
    ~ICoreWebView2WebResourceResponseView() = default;
};

struct ICoreWebView2WebResourceResponseReceivedEventArgs : Unknown {
    static constexpr GUID iid = guid("d1db483d-6796-4b8b-80fc-13712bb716f4");
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponseView** response) = 0; // 4

protected:
    ~ICoreWebView2WebResourceResponseReceivedEventArgs() = default;
};

struct ICoreWebView2WebResourceRequestedEventArgs : Unknown {
    static constexpr GUID iid = guid("453e667f-12c7-49d4-be6d-ddbe7956f57a");
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0; // 3
    // Null as long as no response has been set, even when the call succeeds.
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0; // 4
    // Supplying a response answers the request in place of the network. If nothing is set by the
    // time the event completes, the request goes on as usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0; // 5
    // Lets the answer come after Invoke has returned: take the deferral, set the response later,
    // then complete the deferral. Until it is completed the request stays pending.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void** deferral) = 0; // 6
    // Declared as int* and not as a pointer to the context enum; both are the same size, because
    // that enum has int as its fixed type.
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(int* context) = 0; // 7

protected:
    ~ICoreWebView2WebResourceRequestedEventArgs() = default;
};

struct ICoreWebView2NewWindowRequestedEventArgs : Unknown {
    static constexpr GUID iid = guid("34acb11c-fc37-4418-9132-f9c21d1eafb9");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0; // 3
    // put before get, as published.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(void* webview) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(void** webview) = 0; // 5
    // Setting TRUE without supplying a new window stops the runtime from opening its own popup, so
    // the host can deal with the URI in another way.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(void** deferral) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(void** features) = 0; // 10

protected:
    ~ICoreWebView2NewWindowRequestedEventArgs() = default;
};

struct ICoreWebView2ProcessFailedEventArgs : Unknown {
    static constexpr GUID iid = guid("8155a9a4-1474-4a86-8cae-151b0fa6b8ca");
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0; // 3

protected:
    ~ICoreWebView2ProcessFailedEventArgs() = default;
};

struct ICoreWebView2NavigationCompletedEventArgs : Unknown {
    static constexpr GUID iid = guid("30d68b7d-20d9-4752-a9ca-ec8448fbb5c1");
    // Read this first; the error status explains a failure and says nothing useful about a
    // success.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) = 0; // 4
    // The same id the starting event gave at its slot 9; here it is slot 5.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0; // 5

protected:
    ~ICoreWebView2NavigationCompletedEventArgs() = default;
};

// The document's HTTP status (newer runtimes only).
struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
    static constexpr GUID iid = guid("fdf8b738-ee1e-4db2-a329-8d7d7b74d792");
    // The base interface ends at slot 5, so this is slot 6. Ask for it with QueryInterface and
    // carry on without a status when that fails.
    virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) = 0; // 6

protected:
    ~ICoreWebView2NavigationCompletedEventArgs2() = default;
};

struct ICoreWebView2Frame : Unknown {
    static constexpr GUID iid = guid("f1131a5e-9ba9-11eb-a8b3-0242ac130003");
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0; // 3
    // The handler is void* because its interface is not declared here. The token written on
    // success is the only handle for removing the handler later.
    virtual HRESULT STDMETHODCALLTYPE add_NameChanged(void* handler, EventRegistrationToken* token) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken token) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(
        LPCWSTR name, void* object, UINT32 count, LPCWSTR* origins)
        = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0; // 7
    // Typed handler, so the compiler checks this subscription, unlike NameChanged. Subscribing
    // gives the host the moment to drop its own reference to the frame.
    virtual HRESULT STDMETHODCALLTYPE add_Destroyed(
        ICoreWebView2FrameDestroyedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) = 0; // 9
    // A held reference keeps this object callable after the frame has left the page, so a valid
    // pointer alone does not show that the frame still exists.
    virtual HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) = 0; // 10

protected:
    ~ICoreWebView2Frame() = default;
};

// Adds script execution and messaging to a frame. Slots go on from 11 after the base's 10, and a
// frame received as the base type has to be queried for this one.
struct ICoreWebView2Frame2 : ICoreWebView2Frame {
    static constexpr GUID iid = guid("7a6a5834-d185-4dbf-b63f-4a9bc43107d4");
    // With void* any pointer compiles, so the caller must make sure it passes the exact handler
    // interface that the event expects. The same holds for the other untyped handlers in this
    // interface.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(void* handler, EventRegistrationToken* token) = 0; // 11
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(void* handler, EventRegistrationToken* token) = 0; // 13
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0; // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(void* handler, EventRegistrationToken* token) = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0; // 16
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(void* handler, EventRegistrationToken* token) = 0; // 17
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0; // 18
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, void* handler) = 0; // 19
    // The text must itself be valid JSON: a plain string needs its quotes here, whereas
    // PostWebMessageAsString takes the raw text.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0; // 20
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0; // 21
    // Messages posted inside a frame are delivered to that frame's handler, so a host that wants
    // them subscribes on each frame as it is created.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
        EventRegistrationToken* token)
        = 0; // 22
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0; // 23

protected:
    ~ICoreWebView2Frame2() = default;
};

// The frames inside a frame (FrameCreated on the web view reports only the top document's own). The
// versions between Frame2 and Frame7 add methods this backend does not call: placeholders.
struct ICoreWebView2Frame7 : ICoreWebView2Frame2 {
    static constexpr GUID iid = guid("3598cfa2-d85d-5a9f-9228-4dde1f59ec64");
    // Six placeholders fill slots 24 to 29, so that add_FrameCreated falls on 30, directly after
    // the six and Frame2's last slot, 23. Their empty parameter lists are not the real signatures,
    // so they must not be called.
    virtual HRESULT STDMETHODCALLTYPE unused_slot_24() = 0; // 24
    virtual HRESULT STDMETHODCALLTYPE unused_slot_25() = 0; // 25
    virtual HRESULT STDMETHODCALLTYPE unused_slot_26() = 0; // 26
    virtual HRESULT STDMETHODCALLTYPE unused_slot_27() = 0; // 27
    virtual HRESULT STDMETHODCALLTYPE unused_slot_28() = 0; // 28
    virtual HRESULT STDMETHODCALLTYPE unused_slot_29() = 0; // 29
    // Reports direct children only. To follow a whole tree, subscribe again on each frame that
    // arrives: a top-level frame reports its child, and that child must be subscribed to before it
    // can report a grandchild.
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameChildFrameCreatedEventHandler* handler,
        EventRegistrationToken* token)
        = 0; // 30
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0; // 31

protected:
    ~ICoreWebView2Frame7() = default;
};

struct ICoreWebView2FrameCreatedEventArgs : Unknown {
    static constexpr GUID iid = guid("4d6e7b5e-9baa-11eb-a8b3-0242ac130003");
    // Hands out a reference that the caller must release, typed as the oldest frame interface;
    // query it for Frame2 or Frame7 to get messaging or nested frames.
    virtual HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) = 0; // 3

protected:
    ~ICoreWebView2FrameCreatedEventArgs() = default;
};

// The loader's documented entry point (WebView2Loader.dll), and the runtime's own export that the loader
// calls (EmbeddedBrowserWebView.dll; documented as internal). Both report through the handler.
using CreateEnvironmentWithOptionsFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
    ICoreWebView2EnvironmentOptions* options, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using CreateEnvironmentInternalFunction
    = HRESULT(STDAPICALLTYPE*)(bool check_running_instance, int runtime_type, PCWSTR user_data_folder,
        ICoreWebView2EnvironmentOptions* options, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

} // namespace tk::win32::com
