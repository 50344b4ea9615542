// Loaded by the engine into every web process of the host's web context. It gives the host's script world
// the function that sends a page call to the host, with the calling frame's address read from the engine.

#include "toolkit/gtk/web_process/protocol.h"

#include <webkit2/webkit-web-extension.h>

namespace {

using namespace tk::gtk::web_process;

// The frame and page a world's function belongs to. Weak: a frame may go before its document's
// function does.
struct Caller {
    GWeakRef frame;
    GWeakRef page;
};

Caller* caller_new(WebKitFrame* frame, WebKitWebPage* page)
{
    auto* caller = g_new0(Caller, 1);
    g_weak_ref_init(&caller->frame, frame);
    g_weak_ref_init(&caller->page, page);
    return caller;
}

void caller_free(gpointer data)
{
    auto* caller = static_cast<Caller*>(data);
    g_weak_ref_clear(&caller->frame);
    g_weak_ref_clear(&caller->page);
    g_free(caller);
}

void fail(JSCValue* done, const char* why)
{
    JSCContext* context = jsc_value_get_context(done);
    g_autoptr(JSCValue) undefined = jsc_value_new_undefined(context);
    g_autoptr(JSCValue) reason = jsc_value_new_string(context, why);
    g_autoptr(JSCValue) ignored
        = jsc_value_function_call(done, JSC_TYPE_VALUE, undefined, JSC_TYPE_VALUE, reason, G_TYPE_NONE);
}

void reply_cb(GObject* source, GAsyncResult* result, gpointer data)
{
    g_autoptr(JSCValue) done = static_cast<JSCValue*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(WebKitUserMessage) reply
        = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    GVariant* answer = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    if (!answer || !g_variant_is_of_type(answer, G_VARIANT_TYPE_STRING)) {
        fail(done, error ? error->message : "the host gave no answer");
        return;
    }
    g_autoptr(JSCValue) ignored
        = jsc_value_function_call(done, G_TYPE_STRING, g_variant_get_string(answer, nullptr), G_TYPE_NONE);
}

void post_cb(const char* text, JSCValue* done, Caller* caller)
{
    if (!jsc_value_is_function(done))
        return;
    if (!text || !g_utf8_validate(text, -1, nullptr)) {
        fail(done, "invalid call: the message is not text");
        return;
    }
    g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&caller->frame));
    g_autoptr(WebKitWebPage) page = static_cast<WebKitWebPage*>(g_weak_ref_get(&caller->page));
    const char* address = frame ? webkit_frame_get_uri(frame) : nullptr;
    if (!page || !address || !g_utf8_validate(address, -1, nullptr)) {
        fail(done, "the calling frame is gone");
        return;
    }
    WebKitUserMessage* message = webkit_user_message_new(call_message, g_variant_new("(ss)", address, text));
    webkit_web_page_send_message_to_view(page, message, nullptr, reply_cb, g_object_ref(done));
}

void window_object_cleared_cb(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    g_autoptr(JSCValue) post = jsc_value_new_function(context, post_function, G_CALLBACK(post_cb),
        caller_new(frame, page), caller_free, G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
    jsc_context_set_value(context, post_function, post);
}

} // namespace

// The initialisation data is the name of the host's script world; a world of that name is the one the
// host's document-start scripts run in, and this function is there before they run.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*, GVariant* data)
{
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        return;
    // The world lives as long as the process.
    WebKitScriptWorld* world = webkit_script_world_new_with_name(g_variant_get_string(data, nullptr));
    g_signal_connect(world, "window-object-cleared", G_CALLBACK(window_object_cleared_cb), nullptr);
}
