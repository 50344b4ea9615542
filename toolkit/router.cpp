#include "toolkit/router.h"

#include "toolkit/acl/decide.h"
#include "toolkit/application.h"
#include "toolkit/url/url.h"

#include <exception>

namespace tk {

std::string refusal_text(std::string_view call_name)
{
    return "Command " + std::string(call_name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view operation_name)
{
    return "Command " + std::string(operation_name) + " not found";
}

namespace {

// Deepest nesting of arrays and objects in a JSON text, counted without parsing it, so that a hostile
// message cannot make the parser recurse or allocate before it is refused.
size_t nesting_depth(std::string_view text)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

Error invalid_call(std::string_view why)
{
    return Error { "invalid call: " + std::string(why) };
}

} // namespace

Result<DecodedCall> decode_call(std::string_view message)
{
    if (message.size() > max_call_message_bytes)
        return invalid_call(
            "the message is larger than " + std::to_string(max_call_message_bytes / (1024 * 1024)) + " MiB");
    if (nesting_depth(message) > max_call_nesting_depth)
        return invalid_call("the message nests deeper than " + std::to_string(max_call_nesting_depth) + " levels");
    Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return invalid_call("the message is not JSON");
    if (!parsed.is_object())
        return invalid_call("the message is not an object");
    auto cmd = parsed.find("cmd");
    if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
        return invalid_call("\"cmd\" must be a non-empty string");
    DecodedCall call { cmd->get<std::string>(), Json::object() };
    if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
        if (!args->is_object())
            return invalid_call("\"args\" must be an object");
        call.args = std::move(*args);
    }
    return call;
}

void Router::route(std::string_view window_label, std::string_view webview_label, std::string_view frame_url,
    std::string_view message, Reply reply)
{
    Application& app = m_app;
    auto call = decode_call(message);
    if (!call) {
        reply.reject(call.error().message);
        return;
    }

    // 1. Classify the calling page by the address the engine reported for its frame.
    auto page = url::parse(frame_url);
    CallContext context {
        std::string(window_label),
        std::string(webview_label),
        app.internal_address().classify(page ? &*page : nullptr),
        std::string(frame_url),
    };

    // 2. Split the call name into interface and operation; a bare name is an application operation.
    const std::string& name = call->name;
    auto dot = name.find('.');
    bool is_application_operation = dot == std::string::npos;

    // 3.–4. The access decision: every interface operation is checked, an application operation only
    // from a remote page.
    acl::CallSite site { context.window_label, context.webview_label, context.page_class, page ? &*page : nullptr };
    if (!acl::decide(app.config().rules, site, name).admitted()) {
        reply.reject(refusal_text(name));
        return;
    }

    // 5. Dispatch.
    if (is_application_operation) {
        // No application operations are defined.
        reply.reject(not_found_text(name));
        return;
    }
    std::string_view interface_name = std::string_view(name).substr(0, dot);
    std::string_view operation_name = std::string_view(name).substr(dot + 1);
    for (const Plugin& plugin : app.plugins()) {
        if (plugin.name != interface_name)
            continue;
        auto operation = plugin.operations.find(operation_name);
        if (operation == plugin.operations.end())
            break;
        try {
            operation->second(app, context, call->args, std::move(reply));
        } catch (const std::exception&) {
            // An operation that trips over the page's arguments answers with an error; the host goes on.
            // (The reply, moved into the operation, has already answered by its destructor.)
        }
        return;
    }
    reply.reject(not_found_text(operation_name));
}

} // namespace tk
