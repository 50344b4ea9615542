/*
 * Carries page calls from the web process to the application's router and sends each outcome back
 * as the reply to the message that brought the call. The module and the world script must agree on
 * host_world_name, so both are given it here; calls and answers share one message name. The module
 * has to be set on the context before its first web process starts, since WebKit reads the
 * directory only then.
 */
#include "toolkit/gtk/page_calls.h"

#include "toolkit/application.h"
#include "toolkit/document_script.h"
#include "toolkit/gtk/gobject_ptr.h"
#include "toolkit/gtk/web_process/protocol.h"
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

void send_answer(WebKitUserMessage* message, const std::string& text)
{
    // The one floating reference is the reply's to take.
    webkit_user_message_send_reply(
        message, webkit_user_message_new(web_process::call_message, g_variant_new_string(text.c_str())));
}

// Returning TRUE claims the message, even when the answer follows later; FALSE leaves messages of
// other names to other handlers.
gboolean message_cb(WebKitWebView*, WebKitUserMessage* message, HandlerData* data)
{
    if (g_strcmp0(webkit_user_message_get_name(message), web_process::call_message) != 0)
        return FALSE;
    GVariant* call = webkit_user_message_get_parameters(message);
    // Parameters may be null, and g_variant_get requires a matching type, so both are checked
    // before unpacking.
    if (!call || !g_variant_is_of_type(call, G_VARIANT_TYPE("(ss)"))) {
        send_answer(message, encode_page_answer(Outcome::Rejected, Json("invalid call: the message is not a call")));
        return TRUE;
    }
    // The address is the calling frame's own, as the web process's engine reports it; the labels are ours.
    const char* href = nullptr;
    const char* body = nullptr;
    // The &s format borrows both strings from the message's variant, so they are not freed here
    // and last no longer than it does.
    g_variant_get(call, "(&s&s)", &href, &body);

    // The reference held by the closure keeps the message alive after this callback returns, so
    // the reply can be sent later.
    Reply answer([message = GObjectPtr<WebKitUserMessage>::ref(message)](Outcome outcome, Json result) {
        send_answer(message.get(), encode_page_answer(outcome, result));
    });
    data->app->router().route(data->window_label, data->webview_label, href, body, std::move(answer));
    return TRUE;
}

} // namespace

bool load_web_process_module(WebKitWebContext* context, std::string& why)
{
    // A failed step leaves null and the later ones pass it on, so the single check of module
    // covers them all.
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    g_autofree char* bin = program ? g_path_get_dirname(program) : nullptr;
    g_autofree char* folder = bin ? g_build_filename(bin, TALVORO_WEB_PROCESS_FROM_BIN, nullptr) : nullptr;
    g_autofree char* module = folder ? g_build_filename(folder, web_process::module_file, nullptr) : nullptr;
    if (!module || !g_file_test(module, G_FILE_TEST_IS_REGULAR)) {
        why = std::string("the web-process module is missing: ") + (module ? module : web_process::module_file);
        return false;
    }
    webkit_web_context_set_web_extensions_directory(context, folder);
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(host_world_name));
    return true;
}

void add_host_world_script(WebKitUserContentManager* content, const std::vector<std::string>& more_world_scripts)
{
    std::vector<std::string> parts { std::string(transport_world_js) };
    parts.insert(parts.end(), more_world_scripts.begin(), more_world_scripts.end());
    std::string source = document_start_script(parts);
    // The two null lists set no address filter, so the script runs in frames of every address.
    auto script = GObjectPtr<WebKitUserScript>::adopt(
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, host_world_name, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

void install_page_call_handler(
    Application& app, WebKitWebView* view, std::string window_label, std::string webview_label)
{
    auto* data = new HandlerData { &app, std::move(window_label), std::move(webview_label) };
    // The closure owns the data and deletes it on disconnection or when the view goes.
    g_signal_connect_data(
        view, "user-message-received", G_CALLBACK(message_cb), data,
        [](gpointer owned, GClosure*) { delete static_cast<HandlerData*>(owned); }, GConnectFlags(0));
}

void uninstall_page_call_handler(WebKitWebView* view)
{
    // Matches by function because the data pointer is not kept.
    g_signal_handlers_disconnect_matched(
        view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(message_cb), nullptr);
}

} // namespace tk::gtk
