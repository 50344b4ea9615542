/*
 * Carries calls from page script to the application's router and the answers back to the page.
 * Installing adds a document-start script to the host world of every frame and connects
 * message_cb, which splits each message into address and call and routes both together with a
 * Reply. The window and web view labels come from the HandlerData that the signal connection owns,
 * not from the message.
 */
#include "toolkit/gtk/page_calls.h"

#include "toolkit/application.h"
#include "toolkit/document_script.h"
#include "toolkit/gtk/gobject_ptr.h"
#include "toolkit/page_answer.h"

#include <webkit2/webkit2.h>

namespace tk::gtk {

extern const std::string_view transport_world_js;

namespace {

struct HandlerData {
    Application* app;
    std::string window_label;
    std::string webview_label;
};

gboolean message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, HandlerData* data)
{
    // One text, "<address>\n<call>": a single value to copy out, where an object costs a look-up and a
    // wrapper per member. A serialised address never holds a line break.
    g_autofree char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // A value that is not a string becomes an empty view, which has no line break and so gets the
    // same error as malformed text.
    std::string_view message = raw ? std::string_view(raw) : std::string_view();
    size_t cut = message.find('\n');
    if (cut == std::string_view::npos) {
        webkit_script_message_reply_return_error_message(reply, "invalid call: the message is not a call");
        return TRUE;
    }
    // The address is the calling frame's own location, read by the host's world script; the labels are ours.
    std::string href(message.substr(0, cut));
    std::string body(message.substr(cut + 1));

    // The lambda holds its own references to the reply and the script context, so it can still
    // answer after this handler has returned.
    Reply answer(
        [reply = GObjectPtr<WebKitScriptMessageReply>::ref(reply),
            context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(value))](Outcome outcome, Json result) {
            std::string text = encode_page_answer(outcome, result);
            g_autoptr(JSCValue) js_text = jsc_value_new_string(context.get(), text.c_str());
            webkit_script_message_reply_return_value(reply.get(), js_text);
        });
    data->app->router().route(data->window_label, data->webview_label, href, body, std::move(answer));
    return TRUE;
}

} // namespace

void install_page_call_handler(Application& app, WebKitUserContentManager* content, std::string window_label,
    std::string webview_label, const std::vector<std::string>& more_world_scripts)
{
    std::vector<std::string> parts { std::string(transport_world_js) };
    parts.insert(parts.end(), more_world_scripts.begin(), more_world_scripts.end());
    std::string source = document_start_script(parts);
    // The two null lists set no address filter. The world must be the one the handler is
    // registered in below, or the script would not find it.
    auto script = GObjectPtr<WebKitUserScript>::adopt(
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, host_world_name, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());

    // Freed by the closure's destroy notify. The application is kept as a bare pointer and must
    // outlive the connection.
    auto* data = new HandlerData { &app, std::move(window_label), std::move(webview_label) };
    std::string signal = std::string("script-message-with-reply-received::") + host_message_handler;
    g_signal_connect_data(
        content, signal.c_str(), G_CALLBACK(message_cb), data,
        [](gpointer owned, GClosure*) { delete static_cast<HandlerData*>(owned); }, GConnectFlags(0));
    // Registered after the signal is connected, so no message arrives without a listener.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, host_message_handler, host_world_name);
}

// Names the same handler and world as the registration; the script and the signal connection stay
// on the content manager.
void uninstall_page_call_handler(WebKitUserContentManager* content)
{
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        content, host_message_handler, host_world_name);
}

} // namespace tk::gtk
