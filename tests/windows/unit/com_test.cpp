// The hand-written COM layer: IIDs, reference counting of our handler objects, and the slot of every
// method we call, checked against the published slot tables (windows-abi.md in the project's notes).

#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/handler.h"
#include "toolkit/win32/com/webview2.h"
#include "toolkit/win32/com/winrt_toast.h"

#include <gtest/gtest.h>

#include <objidl.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace tk::win32::com {
namespace {

// Each text must give the same 128 bits as the constant from the system headers. The IStream text
// has an upper-case C while the IAgileObject text is all lower case, so both letter cases must be
// read alike. The last IID has many different bytes, so a swapped byte order in any group would
// show.
TEST(Guid, TextGivesTheSystemsOwnIids)
{
    EXPECT_TRUE(IsEqualGUID(iid_unknown, IID_IUnknown));
    EXPECT_TRUE(IsEqualGUID(guid("0000000c-0000-0000-C000-000000000046"), IID_IStream));
    EXPECT_TRUE(IsEqualGUID(guid("94ea2b94-e9cc-49e0-c0ff-ee64ca8f5b90"), IID_IAgileObject));
}

// The slot of a virtual method: g++ (Itanium C++ ABI, also on mingw-w64) stores a pointer to a virtual
// member function as 1 + the byte offset of its vtable entry.
template<typename Method>
ptrdiff_t slot_of(Method method)
{
    // A member pointer here is two words: the vtable entry first, then an adjustment of the this
    // pointer. An ABI that lays it out differently would make the arithmetic below meaningless, so
    // a different size stops the build.
    static_assert(sizeof(Method) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    // Copying the bytes is the defined way to look inside a member pointer, which cannot be cast
    // to an integer.
    std::memcpy(words, &method, sizeof words);
    // On a 64-bit build a method in slot 3 lies at byte 24 of the vtable and is stored as 25: (25
    // - 1) / 8 gives 3. Dividing by the pointer size keeps the result right on 32-bit builds too,
    // where the same slot is stored as 13.
    return (words[0] - 1) / ptrdiff_t(sizeof(void*));
}

// One row of the slot table: the slot the compiler gave the declaration in our headers, and the
// number expected for it. The name becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores.
struct SlotCase {
    std::string name;
    ptrdiff_t slot;
    ptrdiff_t published;
};

// Has no state of its own: a plain parameterised fixture, so that each method is reported as a
// separate test.
class Slots : public testing::TestWithParam<SlotCase> { };

TEST_P(Slots, MatchThePublishedTables)
{
    EXPECT_EQ(GetParam().slot, GetParam().published);
}

// Builds a row from an interface, a method and the expected slot. The two names are turned into
// text and joined, so ICoreWebView2 and Navigate give "ICoreWebView2_Navigate", and a failing test
// names the method at fault.
#define TALVORO_SLOT(interface, method, published)                                                                     \
    SlotCase                                                                                                           \
    {                                                                                                                  \
#interface "_" #method, slot_of(&interface::method), published                                                 \
    }

// Slots count from the start of the whole vtable, inherited methods included. IUnknown takes 0 to
// 2, so the first method of a plain COM interface is 3; the WinRT interfaces also inherit the
// three methods of IInspectable, so theirs start at 6. A method left out or moved in a header
// shifts those declared after it, and calls would then reach the wrong function without a compile
// error. When a method comes into use, add its row here.
INSTANTIATE_TEST_SUITE_P(Com, Slots,
    testing::Values(TALVORO_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
        TALVORO_SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
        TALVORO_SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),
        TALVORO_SLOT(ICoreWebView2Controller, put_Bounds, 6), TALVORO_SLOT(ICoreWebView2Controller, MoveFocus, 12),
        TALVORO_SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
        TALVORO_SLOT(ICoreWebView2Controller, Close, 24), TALVORO_SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
        TALVORO_SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12), TALVORO_SLOT(ICoreWebView2, get_Settings, 3),
        TALVORO_SLOT(ICoreWebView2, get_Source, 4), TALVORO_SLOT(ICoreWebView2, Navigate, 5),
        TALVORO_SLOT(ICoreWebView2, add_NavigationStarting, 7),
        TALVORO_SLOT(ICoreWebView2, remove_NavigationStarting, 8),
        TALVORO_SLOT(ICoreWebView2, add_NavigationCompleted, 15),
        TALVORO_SLOT(ICoreWebView2, remove_NavigationCompleted, 16), TALVORO_SLOT(ICoreWebView2, add_ProcessFailed, 25),
        TALVORO_SLOT(ICoreWebView2, remove_ProcessFailed, 26),
        TALVORO_SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27), TALVORO_SLOT(ICoreWebView2, Reload, 31),
        TALVORO_SLOT(ICoreWebView2, PostWebMessageAsString, 33),
        TALVORO_SLOT(ICoreWebView2, add_WebMessageReceived, 34),
        TALVORO_SLOT(ICoreWebView2, remove_WebMessageReceived, 35),
        TALVORO_SLOT(ICoreWebView2, add_NewWindowRequested, 44),
        TALVORO_SLOT(ICoreWebView2, remove_NewWindowRequested, 45),
        TALVORO_SLOT(ICoreWebView2, add_WebResourceRequested, 55),
        TALVORO_SLOT(ICoreWebView2, remove_WebResourceRequested, 56),
        TALVORO_SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
        TALVORO_SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
        TALVORO_SLOT(ICoreWebView2_2, get_Environment, 67),
        TALVORO_SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, 72),
        TALVORO_SLOT(ICoreWebView2_4, add_FrameCreated, 73), TALVORO_SLOT(ICoreWebView2_4, remove_FrameCreated, 74),
        TALVORO_SLOT(ICoreWebView2_19, get_MemoryUsageTargetLevel, 119),
        TALVORO_SLOT(ICoreWebView2_19, put_MemoryUsageTargetLevel, 120),
        TALVORO_SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123),
        TALVORO_SLOT(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds, 124),
        TALVORO_SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
        TALVORO_SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
        TALVORO_SLOT(ICoreWebView2Controller, put_IsVisible, 4),
        TALVORO_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8),
        TALVORO_SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
        TALVORO_SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
        TALVORO_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
        TALVORO_SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
        TALVORO_SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
        TALVORO_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
        TALVORO_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
        TALVORO_SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
        TALVORO_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
        TALVORO_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
        TALVORO_SLOT(ICoreWebView2NavigationCompletedEventArgs2, get_HttpStatusCode, 6),
        TALVORO_SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
        TALVORO_SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
        TALVORO_SLOT(ICoreWebView2Frame, IsDestroyed, 10),
        TALVORO_SLOT(ICoreWebView2Frame2, PostWebMessageAsString, 21),
        TALVORO_SLOT(ICoreWebView2Frame2, add_WebMessageReceived, 22),
        TALVORO_SLOT(ICoreWebView2Frame2, remove_WebMessageReceived, 23),
        TALVORO_SLOT(ICoreWebView2Frame, add_Destroyed, 8), TALVORO_SLOT(ICoreWebView2Frame, remove_Destroyed, 9),
        TALVORO_SLOT(ICoreWebView2Frame7, add_FrameCreated, 30),
        TALVORO_SLOT(ICoreWebView2Frame7, remove_FrameCreated, 31),
        TALVORO_SLOT(ICoreWebView2FrameChildFrameCreatedEventHandler, Invoke, 3),
        TALVORO_SLOT(ICoreWebView2FrameDestroyedEventHandler, Invoke, 3),
        TALVORO_SLOT(ICoreWebView2FrameCreatedEventArgs, get_Frame, 3),
        TALVORO_SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
        TALVORO_SLOT(ICoreWebView2FrameWebMessageReceivedEventHandler, Invoke, 3),
        TALVORO_SLOT(IToastNotificationManagerStatics, CreateToastNotifierWithId, 7),
        TALVORO_SLOT(IToastNotifier, Show, 6), TALVORO_SLOT(IToastNotificationFactory, CreateToastNotification, 6),
        TALVORO_SLOT(IXmlDocumentIO, LoadXml, 6)),
    [](const testing::TestParamInfo<SlotCase>& row) { return row.param.name; });

#undef TALVORO_SLOT

// The function given to the handler is not called here; only the answers of QueryInterface matter.
TEST(Handler, AnswersItsOwnInterfacesOnly)
{
    auto handler = make_handler<ICoreWebView2ProcessFailedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) { return S_OK; });
    // A successful QueryInterface adds a reference that the caller owns, hence the Release after
    // each success below. Without it the handler would outlive the test.
    void* found = nullptr;
    ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &found), S_OK);
    // Both IIDs must lead to the same address as our own pointer, since the handler is one object
    // with a single interface chain.
    EXPECT_EQ(found, handler.get());
    handler->Release();
    ASSERT_EQ(handler->QueryInterface(ICoreWebView2ProcessFailedEventHandler::iid, &found), S_OK);
    EXPECT_EQ(found, handler.get());
    handler->Release();
    // Any non-null value will do: it shows that a refusal really clears the out pointer, as COM
    // demands, instead of leaving it untouched.
    found = &found;
    EXPECT_EQ(handler->QueryInterface(ICoreWebView2NewWindowRequestedEventHandler::iid, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    // With nowhere to store the result, even a supported IID must be answered with E_POINTER and
    // not with a write through null.
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// The function returns E_ABORT while it is handed E_FAIL, so a handler that echoed its argument or
// returned a fixed S_OK would fail.
TEST(Handler, InvokePassesArgumentsAndResult)
{
    HRESULT seen = S_OK;
    std::wstring id;
    // Capturing by reference is fine because Invoke runs the function before it returns, while
    // both locals still exist.
    auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [&](HRESULT error, LPCWSTR script_id) {
            seen = error;
            // The text is copied into a std::wstring, so the later check does not depend on how
            // long the caller's pointer stays valid.
            id = script_id;
            return E_ABORT;
        });
    EXPECT_EQ(handler->Invoke(E_FAIL, L"script-1"), E_ABORT);
    EXPECT_EQ(seen, E_FAIL);
    EXPECT_EQ(id, L"script-1");
}

TEST(Handler, LivesUntilItsLastReference)
{
    // The engine keeps handlers beyond our own reference: the function's captures must live as long.
    auto witness = std::make_shared<int>(0);
    // Watches the captured object without keeping it alive, so its end shows exactly when the
    // handler's function is destroyed.
    std::weak_ptr<int> watched = witness;
    auto handler = make_handler<ICoreWebView2FrameCreatedEventHandler>(
        [witness](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs*) { return S_OK; });
    // From here the copy captured in the handler is the only owner of the integer.
    witness.reset();
    ICoreWebView2FrameCreatedEventHandler* engine_reference = handler.get();
    // Plays the part of the engine taking its own reference: one from make_handler plus this one
    // gives 2.
    EXPECT_EQ(engine_reference->AddRef(), 2u);
    handler.reset();
    EXPECT_FALSE(watched.expired());
    // The last Release destroys the handler together with its captures, so engine_reference must
    // not be used after this line.
    EXPECT_EQ(engine_reference->Release(), 0u);
    EXPECT_TRUE(watched.expired());
}

TEST(ComPtr, CountsReferencesLikeCom)
{
    auto handler = make_handler<ICoreWebView2FrameCreatedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs*) { return S_OK; });
    ICoreWebView2FrameCreatedEventHandler* raw = handler.get();
    // Reads the current count, which COM offers no direct way to ask for: AddRef raises it by one
    // and Release returns what is left. AddRef has to come first, or a count of 1 would drop to 0
    // and destroy the object.
    auto count = [raw] {
        raw->AddRef();
        return raw->Release();
    };
    EXPECT_EQ(count(), 1u);
    // A copy takes its own reference: handler and copy make 2.
    ComPtr<ICoreWebView2FrameCreatedEventHandler> copy = handler;
    EXPECT_EQ(count(), 2u);
    // A move hands the reference over, so the count stays at 2 and the source becomes empty.
    ComPtr<ICoreWebView2FrameCreatedEventHandler> moved = std::move(copy);
    EXPECT_EQ(count(), 2u);
    EXPECT_FALSE(copy);
    // retain adds a reference to a raw pointer that someone else owns: handler, moved and retained
    // make 3.
    auto retained = ComPtr<ICoreWebView2FrameCreatedEventHandler>::retain(raw);
    EXPECT_EQ(count(), 3u);
    retained.reset();
    // Assigning null must release just as reset does; both together bring the count from 3 back to
    // 1.
    moved = nullptr;
    EXPECT_EQ(count(), 1u);
    // query adopts the reference that QueryInterface added. Adding another would give 3 here, and
    // dropping it would give 1.
    auto asked = query<ICoreWebView2FrameCreatedEventHandler>(raw);
    EXPECT_EQ(asked.get(), raw);
    EXPECT_EQ(count(), 2u);
    // A refused interface gives an empty pointer and leaves the count alone.
    EXPECT_FALSE(query<ICoreWebView2ProcessFailedEventHandler>(raw));
    EXPECT_EQ(count(), 2u);
}

} // namespace
} // namespace tk::win32::com
