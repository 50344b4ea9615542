// Frames (iframes of the top document and below), as the engine reports them to the host.

#include "engine.h"
#include "log.h"
#include "runtime.h"

namespace standin {

namespace {

constexpr HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

constexpr GUID iid_frame = { 0xf1131a5e, 0x9ba9, 0x11eb, { 0xa8, 0xb3, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03 } };
constexpr GUID iid_frame_2 = { 0x7a6a5834, 0xd185, 0x4dbf, { 0xb6, 0x3f, 0x4a, 0x9b, 0xc4, 0x31, 0x07, 0xd4 } };
constexpr GUID iid_frame_7 = { 0x3598cfa2, 0xd85d, 0x5a9f, { 0x92, 0x28, 0x4d, 0xde, 0x1f, 0x59, 0xec, 0x64 } };

} // namespace

// The functions behind the frame's vtable slots. Each gets the interface pointer the host called
// through as `face`, and self() leads from it back to the Frame.
struct FrameSlots {
    static Frame& self(void* face) { return owner<Frame>(face); }

    // The event is a template argument because a vtable slot carries no data of its own: each
    // event gets its own function, so the slot called tells which list is meant.
    template<FrameEvent Event>
    static HRESULT STDMETHODCALLTYPE add(void* face, void* handler, EventRegistrationToken* token)
    {
        if (!handler || !token)
            return E_POINTER;
        // destroy() empties the lists once, so a handler added later would stay behind unused.
        if (self(face).m_destroyed)
            return invalid_state;
        token->value = self(face).handlers(Event).add(handler);
        return S_OK;
    }
    template<FrameEvent Event>
    static HRESULT STDMETHODCALLTYPE remove(void* face, EventRegistrationToken token)
    {
        // Unlike add, this works on a destroyed frame too, so the host can still let go in any
        // order.
        self(face).handlers(Event).remove(token.value);
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_name(void*, LPWSTR* name) { return give_out(name, task_string(L"")); }
    static HRESULT STDMETHODCALLTYPE is_destroyed(void* face, BOOL* destroyed)
    {
        return give_out(destroyed, self(face).m_destroyed ? TRUE : FALSE);
    }
    static HRESULT STDMETHODCALLTYPE post_json(void* face, LPCWSTR json)
    {
        if (self(face).m_destroyed)
            return invalid_state;
        log_event("post", { { "frame", self(face).m_id }, { "json", utf8(json) } });
        // A view of zero means there is none in the engine to post to: the message is then logged
        // and nothing more.
        if (int view = self(face).m_view)
            engine::call("post", { { "view", view }, { "frame", self(face).m_id }, { "json", utf8(json) } });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE post_string(void* face, LPCWSTR text)
    {
        if (self(face).m_destroyed)
            return invalid_state;
        log_event("post", { { "frame", self(face).m_id }, { "text", utf8(text) } });
        if (int view = self(face).m_view) {
            // The relay takes JSON in both kinds of post, so plain text is sent as a JSON string:
            // `say "hi"` becomes `"say \"hi\""`.
            engine::call("post",
                { { "view", view }, { "frame", self(face).m_id }, { "json", nlohmann::json(utf8(text)).dump() } });
        }
        return S_OK;
    }
};

Frame::Frame(nlohmann::json id, std::wstring uri, Frame* parent)
    : Object("frame")
    , m_id(std::move(id))
    , m_uri(std::move(uri))
    , m_parent(parent)
    , m_handlers(size_t(FrameEvent::Count))
{
    using S = FrameSlots;
    using E = FrameEvent;
    // One table for all frames, filled by the first. Every face points into it, so it must not be
    // resized afterwards.
    static std::vector<void*> vtable;
    // The highest slot used is 31, hence 32 entries. make_vtable fills 0 to 2 itself, and slots
    // not listed, such as 6, 7 and 19, answer E_NOTIMPL.
    make_vtable(vtable, 32,
        {
            { 3, slot(S::get_name) },
            { 4, slot(S::add<E::NameChanged>) },
            { 5, slot(S::remove<E::NameChanged>) },
            { 8, slot(S::add<E::Destroyed>) },
            { 9, slot(S::remove<E::Destroyed>) },
            { 10, slot(S::is_destroyed) },
            // ICoreWebView2Frame2
            { 11, slot(S::add<E::NavigationStarting>) },
            { 12, slot(S::remove<E::NavigationStarting>) },
            { 13, slot(S::add<E::ContentLoading>) },
            { 14, slot(S::remove<E::ContentLoading>) },
            { 15, slot(S::add<E::NavigationCompleted>) },
            { 16, slot(S::remove<E::NavigationCompleted>) },
            { 17, slot(S::add<E::DOMContentLoaded>) },
            { 18, slot(S::remove<E::DOMContentLoaded>) },
            { 20, slot(S::post_json) },
            { 21, slot(S::post_string) },
            { 22, slot(S::add<E::WebMessageReceived>) },
            { 23, slot(S::remove<E::WebMessageReceived>) },
            // ICoreWebView2Frame7; slots 24 to 29 belong to the versions in between.
            { 30, slot(S::add<E::ChildFrameCreated>) },
            { 31, slot(S::remove<E::ChildFrameCreated>) },
        });
    // Each later interface version extends the one before, so the same table serves all three ids.
    // The first one added also answers for IUnknown.
    for (const GUID* iid : { &iid_frame, &iid_frame_2, &iid_frame_7 })
        add_face(*iid, vtable);
}

void Frame::destroy()
{
    if (m_destroyed)
        return;
    // Set before the handlers run: one that calls back sees the frame as destroyed, can't add
    // handlers, and can't start a second round.
    m_destroyed = true;
    // Runs before the count below, so what the host removes in its Destroyed handler is not held
    // against it.
    invoke_all(handlers(FrameEvent::Destroyed).list(), face(), nullptr);
    // What the host still has registered on a frame that is gone, it forgot to let go of.
    size_t left = 0;
    // Counts over all events: two handlers left for NavigationStarting and one for Destroyed give
    // 3.
    for (const Handlers& handlers : m_handlers)
        left += handlers.size();
    log_event("frame-destroyed", { { "id", m_id }, { "handlers_left", left } });
    for (Handlers& handlers : m_handlers)
        handlers.clear();
}

// Reached when the last reference goes, whether or not destroy() ran. It drops the handlers
// without telling the host or logging.
void Frame::dispose()
{
    for (Handlers& handlers : m_handlers)
        handlers.clear();
}

} // namespace standin
