/*
 * Lets the backend call the WebView2 engine through vtables declared by hand. Control runs from
 * the environment, which creates a controller asynchronously, to the controller, which hands out
 * the webview, and from there to its settings and events. The numbered webview interfaces form one
 * inheritance chain, and a newer one is reached by asking the object for its IID. The types hold
 * no data, so the contract is the order of the methods: a method added, removed or moved shifts
 * every later slot, in derived interfaces too, and calls then land in the wrong function without a
 * compile error.
 */
#pragma once

// The WebView2 interfaces this backend uses, declared from their published IIDs and slot order (no SDK
// exists for this build). Pure virtual methods in single inheritance give the same vtable as the SDK's C
// structs: one slot per method in declaration order, after IUnknown's three. Every slot up to the last
// one used is declared, under its documented name; slots we never call take untyped pointers. The
// destructors are protected and not virtual: a virtual one would add slots, and these objects are only
// ever released, never deleted. tests/windows checks the slot numbers against the published tables.
//
// The objects that events hand to us, and the handler interfaces we implement, are in webview2_events.h.

#include "toolkit/win32/com/guid.h"
#include "toolkit/win32/com/unknown.h"
#include "toolkit/win32/com/webview2_events.h"

#include <windows.h>

#include <eventtoken.h>
#include <objidl.h>

namespace tk::win32::com {

// The starting point for everything else: it creates controllers, and it builds the responses with
// which a request handler answers in place of the network. Its own slots begin at 3 because
// Unknown fills 0 to 2. On a 64-bit build slot 5 is therefore found 40 bytes into the vtable.
struct ICoreWebView2Environment : Unknown {
    // The guid function checks the text's form at compile time, but a wrong hexadecimal digit
    // still compiles. It would show up only at run time, as a QueryInterface call that finds no
    // such interface.
    static constexpr GUID iid = guid("b96d755e-0319-4e92-a296-23436f46a1fc");
    // Asynchronous: S_OK means only that creation has started. The controller, or the error,
    // arrives later in the handler's Invoke, which needs the calling thread to keep pumping
    // messages.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
        = 0; // 3
    // The body is a stream and the headers are one string with a line for each header, not a list.
    // The new response comes back with a reference that belongs to the caller, which ComPtr's
    // put() slot takes over.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
        LPCWSTR headers,
        ICoreWebView2WebResourceResponse** response)
        = 0; // 4
    // As with the other LPWSTR out parameters here that the engine fills, the caller owns the
    // returned string and frees it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0; // 5
    // An untyped handler has the same size as a typed interface pointer, so the slot layout holds.
    // To start using such an event, declare its handler interface and change the parameter's type
    // in place, leaving the method where it is.
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void* handler, EventRegistrationToken* token)
        = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0; // 7

protected:
    ~ICoreWebView2Environment() = default;
};

// The window side of a webview: visibility, bounds, zoom, focus, parent window and shutdown. Page
// content is handled by the ICoreWebView2 object that it hands out in its last slot.
struct ICoreWebView2Controller : Unknown {
    static constexpr GUID iid = guid("4d00c0d1-9434-4eb6-8078-8697a560334f");
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0; // 3
    // Independent of the parent window's own state: the host passes on minimising and restoring
    // itself. TrySuspend in slot 68 also expects the webview to be invisible first.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0; // 5
    // The rectangle is relative to the parent's client area and is passed by value, as in the
    // published signature. Declaring it as a pointer or reference could break the call on targets
    // that pass structs differently. The webview does not follow its parent's size, so each resize
    // needs a new call.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0; // 7
    // A factor, not a percentage: 1.0 is normal size and 1.5 is 150 percent.
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void* handler, EventRegistrationToken* token) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0; // 10
    // Sets both in one step, which avoids an intermediate layout with the new size and the old
    // zoom.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0; // 11
    // Moves keyboard focus into the page. The reason tells the engine whether focus came from code
    // or by tabbing forwards or backwards, which decides the element that receives it.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void* handler, EventRegistrationToken* token) = 0; // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0; // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(void* handler, EventRegistrationToken* token) = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0; // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(void* handler, EventRegistrationToken* token) = 0; // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0; // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void* handler, EventRegistrationToken* token) = 0; // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0; // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0; // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0; // 22
    // The engine does not see the top-level window move by itself. Without this call on a move,
    // popups such as drop-down lists can appear at the old position.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0; // 23
    // Shuts the webview down, which is separate from dropping references: Release only gives up
    // the caller's share. Call it while the controller is still held, and expect later calls on
    // the webview to fail.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0; // 24
    // The returned pointer carries its own reference, to be released apart from the controller's.
    // It has the base type, so newer methods need a query for a later interface.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0; // 25

protected:
    ~ICoreWebView2Controller() = default;
};

// Switches of one webview, obtained from get_Settings. A change generally takes effect at the next
// navigation, so settings belong before the first Navigate.
struct ICoreWebView2Settings : Unknown {
    static constexpr GUID iid = guid("e562e4f0-d7fa-43ac-8d71-c05150499f00");
    // BOOL is a four-byte integer. A bool in its place would be one byte, and the engine would
    // write past it through the out pointer.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0; // 5
    // Governs both directions of messaging: when off, the page's messages raise no
    // WebMessageReceived event and the PostWebMessage calls fail.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0; // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0; // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0; // 12

protected:
    ~ICoreWebView2Settings() = default;
};

// The page side of a webview: navigation, scripts, messages, events and request interception. Its
// methods fill slots 3 to 60, which is why ICoreWebView2_2 continues at 61. A pointer to this type
// must not be cast down to a later interface; only QueryInterface tells whether the installed
// runtime has it.
struct ICoreWebView2 : Unknown {
    static constexpr GUID iid = guid("76eceacb-0462-4d94-ac83-423a6793775e");
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0; // 4
    // Returns once the navigation is under way. Whether the page loaded is reported through
    // NavigationCompleted, so a success code here says nothing about the network.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0; // 6
    // The pattern of the add_ and remove_ pairs: add_ stores a token that names this one
    // registration, and the matching remove_ takes that token by value. The engine holds a
    // reference to the handler while it is registered, so the caller may release its own, but a
    // handler that captures a reference to the webview can keep both alive.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token)
        = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(void* handler, EventRegistrationToken* token) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0; // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(void* handler, EventRegistrationToken* token) = 0; // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(void* handler, EventRegistrationToken* token) = 0; // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0; // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0; // 16
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(void* handler, EventRegistrationToken* token)
        = 0; // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0; // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void* handler, EventRegistrationToken* token)
        = 0; // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0; // 20
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void* handler, EventRegistrationToken* token) = 0; // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0; // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(void* handler, EventRegistrationToken* token) = 0; // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0; // 24
    // Reports that one of the engine's processes ended or stopped responding. The engine runs
    // outside this process, so such a crash leaves the host running and able to react.
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
        ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0; // 26
    // The script runs in each document created afterwards, before the page's own scripts, and not
    // in the one already loaded. Registration is asynchronous: wait for the handler before
    // navigating if the first page depends on the script. The handler also receives the id that
    // slot 28 takes.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
        = 0; // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0; // 28
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, void* handler) = 0; // 29
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* stream, void* handler) = 0; // 30
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0; // 31
    // The text must be valid JSON, which the page receives as a parsed value; slot 33 delivers its
    // text as a plain string instead.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0; // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0; // 33
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0; // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters, void* handler)
        = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0; // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0; // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0; // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0; // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0; // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event, void** receiver) = 0; // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0; // 43
    // Raised when a page asks for a new window, for example by window.open. Unless the handler
    // marks the event as handled, the engine opens a window of its own.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0; // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(void* handler, EventRegistrationToken* token) = 0; // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0; // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0; // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, void* object) = 0; // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0; // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0; // 51
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(void* handler, EventRegistrationToken* token)
        = 0; // 52
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0; // 53
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0; // 54
    // Registering the handler is not enough: the event fires only for requests that match a filter
    // added through slot 57 or slot 123.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0; // 56
    // The address is a pattern in which * stands for any run of characters and ? for one. Both
    // address and context must match, and removal in slot 58 needs the same pair.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        = 0; // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        = 0; // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(void* handler, EventRegistrationToken* token) = 0; // 59
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0; // 60

protected:
    ~ICoreWebView2() = default;
};

// Continues the vtable of ICoreWebView2, so one pointer of this type reaches the inherited slots
// as well as 61 to 67. The same holds for each later interface in the chain.
struct ICoreWebView2_2 : ICoreWebView2 {
    static constexpr GUID iid = guid("9e8f0cf8-e670-4b5e-b2bc-73e061e3184c");
    // For observing responses after they arrive; replacing one is the work of WebResourceRequested
    // in slot 55.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
        ICoreWebView2WebResourceResponseReceivedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 61
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken token) = 0; // 62
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(void* request) = 0; // 63
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(void* handler, EventRegistrationToken* token) = 0; // 64
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0; // 65
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager(void** manager) = 0; // 66
    // Leads back to the creating environment, so code that holds only a webview can still build a
    // response with CreateWebResourceResponse.
    virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0; // 67

protected:
    ~ICoreWebView2_2() = default;
};

// Adds suspension and the mapping of host names to local folders, in slots 68 to 72.
struct ICoreWebView2_3 : ICoreWebView2_2 {
    static constexpr GUID iid = guid("a0d6df20-3b92-416d-aa0c-437a9c727857");
    // A request that the engine may decline; the handler learns the outcome. A suspended page has
    // its script timers paused, unlike one under the low memory target of slot 120.
    virtual HRESULT STDMETHODCALLTYPE TrySuspend(void* handler) = 0; // 68
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0; // 69
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) = 0; // 70
    // Serves a folder's files under a made-up host name, giving them an ordinary web origin rather
    // than a file: one. The access value decides whether pages of other origins may load them.
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder, int access)
        = 0; // 71
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0; // 72

protected:
    ~ICoreWebView2_3() = default;
};

// Adds frame and download events in slots 73 to 76; ICoreWebView2_19 goes on at 77.
struct ICoreWebView2_4 : ICoreWebView2_3 {
    static constexpr GUID iid = guid("20d02d59-6df2-42dc-bd06-f98a694b1302");
    // Reports a new iframe, giving the host an object for that frame through the event's
    // arguments.
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(
        ICoreWebView2FrameCreatedEventHandler* handler, EventRegistrationToken* token)
        = 0; // 73
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0; // 74
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(void* handler, EventRegistrationToken* token) = 0; // 75
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0; // 76

protected:
    ~ICoreWebView2_4() = default;
};

// How much memory the engine may keep: low while the window is minimised (scripts keep running). The
// versions between _4 and _19 add methods this backend does not call; their slots are placeholders, so
// only their count matters (42).
struct ICoreWebView2_19 : ICoreWebView2_4 {
    // This IID stands for the whole table up to slot 120. A runtime that lacks the interface
    // refuses it, and com::query then returns an empty pointer, so callers must test the result
    // and do without the feature.
    static constexpr GUID iid = guid("6921f954-79b0-437f-a997-c85811897c68");
    // The placeholders must never be called: their empty parameter lists do not match the real
    // methods. They run from 77 to 118, and 77 + 42 = 119 is the slot where the next real method
    // has to land.
    virtual HRESULT STDMETHODCALLTYPE unused_slot_77() = 0; // 77
    virtual HRESULT STDMETHODCALLTYPE unused_slot_78() = 0; // 78
    virtual HRESULT STDMETHODCALLTYPE unused_slot_79() = 0; // 79
    virtual HRESULT STDMETHODCALLTYPE unused_slot_80() = 0; // 80
    virtual HRESULT STDMETHODCALLTYPE unused_slot_81() = 0; // 81
    virtual HRESULT STDMETHODCALLTYPE unused_slot_82() = 0; // 82
    virtual HRESULT STDMETHODCALLTYPE unused_slot_83() = 0; // 83
    virtual HRESULT STDMETHODCALLTYPE unused_slot_84() = 0; // 84
    virtual HRESULT STDMETHODCALLTYPE unused_slot_85() = 0; // 85
    virtual HRESULT STDMETHODCALLTYPE unused_slot_86() = 0; // 86
    virtual HRESULT STDMETHODCALLTYPE unused_slot_87() = 0; // 87
    virtual HRESULT STDMETHODCALLTYPE unused_slot_88() = 0; // 88
    virtual HRESULT STDMETHODCALLTYPE unused_slot_89() = 0; // 89
    virtual HRESULT STDMETHODCALLTYPE unused_slot_90() = 0; // 90
    virtual HRESULT STDMETHODCALLTYPE unused_slot_91() = 0; // 91
    virtual HRESULT STDMETHODCALLTYPE unused_slot_92() = 0; // 92
    virtual HRESULT STDMETHODCALLTYPE unused_slot_93() = 0; // 93
    virtual HRESULT STDMETHODCALLTYPE unused_slot_94() = 0; // 94
    virtual HRESULT STDMETHODCALLTYPE unused_slot_95() = 0; // 95
    virtual HRESULT STDMETHODCALLTYPE unused_slot_96() = 0; // 96
    virtual HRESULT STDMETHODCALLTYPE unused_slot_97() = 0; // 97
    virtual HRESULT STDMETHODCALLTYPE unused_slot_98() = 0; // 98
    virtual HRESULT STDMETHODCALLTYPE unused_slot_99() = 0; // 99
    virtual HRESULT STDMETHODCALLTYPE unused_slot_100() = 0; // 100
    virtual HRESULT STDMETHODCALLTYPE unused_slot_101() = 0; // 101
    virtual HRESULT STDMETHODCALLTYPE unused_slot_102() = 0; // 102
    virtual HRESULT STDMETHODCALLTYPE unused_slot_103() = 0; // 103
    virtual HRESULT STDMETHODCALLTYPE unused_slot_104() = 0; // 104
    virtual HRESULT STDMETHODCALLTYPE unused_slot_105() = 0; // 105
    virtual HRESULT STDMETHODCALLTYPE unused_slot_106() = 0; // 106
    virtual HRESULT STDMETHODCALLTYPE unused_slot_107() = 0; // 107
    virtual HRESULT STDMETHODCALLTYPE unused_slot_108() = 0; // 108
    virtual HRESULT STDMETHODCALLTYPE unused_slot_109() = 0; // 109
    virtual HRESULT STDMETHODCALLTYPE unused_slot_110() = 0; // 110
    virtual HRESULT STDMETHODCALLTYPE unused_slot_111() = 0; // 111
    virtual HRESULT STDMETHODCALLTYPE unused_slot_112() = 0; // 112
    virtual HRESULT STDMETHODCALLTYPE unused_slot_113() = 0; // 113
    virtual HRESULT STDMETHODCALLTYPE unused_slot_114() = 0; // 114
    virtual HRESULT STDMETHODCALLTYPE unused_slot_115() = 0; // 115
    virtual HRESULT STDMETHODCALLTYPE unused_slot_116() = 0; // 116
    virtual HRESULT STDMETHODCALLTYPE unused_slot_117() = 0; // 117
    virtual HRESULT STDMETHODCALLTYPE unused_slot_118() = 0; // 118
    virtual HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level)
        = 0; // 119
    // A lasting state rather than a single trim: the level has to be set back to normal when the
    // window is in use again.
    virtual HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level)
        = 0; // 120

protected:
    ~ICoreWebView2_19() = default;
};

// Filters that also reach the requests of iframes and workers. _20 and _21 add one method each that
// this backend does not call: placeholders.
struct ICoreWebView2_22 : ICoreWebView2_19 {
    // Asking for this IID is the test for filters with source kinds. Where it fails, the plain
    // filter of slot 57 remains available through the base interface.
    static constexpr GUID iid = guid("db75dfc7-a857-4632-a398-6969dde26c0a");
    // These two keep the filter methods at 123 and 124; dropping one would turn an add into a call
    // to slot 122.
    virtual HRESULT STDMETHODCALLTYPE unused_slot_121() = 0; // 121
    virtual HRESULT STDMETHODCALLTYPE unused_slot_122() = 0; // 122
    // The kinds are bit flags, so several sources can be combined in one filter. The event itself
    // is still the one registered through slot 55.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds)
        = 0; // 123
    // Pass the same address, context and kinds as when the filter was added, since together they
    // identify it.
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds)
        = 0; // 124

protected:
    ~ICoreWebView2_22() = default;
};

// The direction is reversed here: the host implements this interface and the engine calls it while
// the environment is being created. A concrete class must define every method, the setters
// included, and can take its IUnknown part from Implements. Values have to be in place before
// creation starts, as later changes do not reach a running environment.
struct ICoreWebView2EnvironmentOptions : Unknown {
    static constexpr GUID iid = guid("2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5");
    // In an implementation the engine is the caller and frees the string, so each getter must
    // return a fresh copy from CoTaskMemAlloc, not a pointer to a literal or a member.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0; // 6
    // Names the browser version the host was built for; the engine compares it with the installed
    // runtime and refuses one that is too old.
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0; // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0; // 8
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0; // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0; // 10

protected:
    ~ICoreWebView2EnvironmentOptions() = default;
};

} // namespace tk::win32::com
