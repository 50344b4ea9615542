/*
 * Serves the program's own pages inside WebKit: registration ties the internal scheme to one
 * callback, which WebKit then runs for each request on it. The callback checks the address, takes
 * a status, headers and body from the asset responder or from the refusal, and hands them to
 * WebKit as a stream. Only a local address with no asset table configured ends in a load error
 * instead of a response.
 */
#include "toolkit/gtk/scheme_handler.h"

#include "toolkit/application.h"
#include "toolkit/assets/not_served.h"
#include "toolkit/assets/responder.h"
#include "toolkit/gtk/web_context.h"
#include "toolkit/web_policy.h"

#include <webkit2/webkit2.h>

namespace tk::gtk {

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* why)
{
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
    webkit_uri_scheme_request_finish_error(request, error);
}

void internal_request_cb(WebKitURISchemeRequest* request, gpointer data)
{
    auto& app = *static_cast<Application*>(data);
    const char* address = webkit_uri_scheme_request_get_uri(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* view_address = view ? webkit_web_view_get_uri(view) : nullptr;
    // With no view, or a view that has no address yet, the origin is the text "null", as for an
    // opaque origin.
    std::string window_origin = view_address ? origin_of(view_address) : "null";

    // The scheme is ours alone, so every request on it that is not for the internal page address (another
    // host, another port) is refused, as the Windows host refuses them on its internal host.
    assets::Response response;
    if (app.internal_address().classify(address ? address : "") != PageClass::Local) {
        response = assets::not_served();
    } else if (const assets::AssetTable* table = app.config().assets) {
        // A null address was classified above as an empty one, which is not Local, so it cannot
        // get here.
        response = assets::respond(*table, address, app.internal_address().text(), window_origin);
    } else {
        finish_not_found(request, "no embedded assets");
        return;
    }

    // WebKit may read the stream after this callback has returned, so the body moves to the heap
    // and is freed with the last reference to the bytes.
    auto* body = new std::vector<uint8_t>(std::move(response.body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); }, body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) answer
        = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        // The content type goes into the header map too; fetch() sees only the map.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer, value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // This call takes ownership of the headers, hence no automatic release for them.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
}

} // namespace

void register_internal_scheme(Application& app, WebKitWebContext* context)
{
    std::string scheme(internal_scheme);
    // The callback gets a bare pointer to the application, which must outlive every request of the
    // context.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), internal_request_cb, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace tk::gtk
