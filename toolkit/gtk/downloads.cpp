#include "toolkit/gtk/downloads.h"

#include "toolkit/application.h"
#include "toolkit/desktop/download_name.h"
#include "toolkit/gtk/gobject_ptr.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace tk::gtk {

extern const std::string_view download_links_world_js;

namespace {

// The texts of the notifications, after the file's name.
constexpr const char* saved_text = "File salvato: ";
constexpr const char* failed_text = "Download non riuscito: ";

// What one download carries from its start to its end.
struct DownloadState {
    Application* app;
    std::string file_name;
    bool failed = false;
};

// The XDG Downloads folder; without one configured, "Downloads" in the home folder, as a browser does.
std::string downloads_folder()
{
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (configured && *configured)
        return configured;
    g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    return fallback;
}

void notify(const DownloadState& state, const char* text)
{
    DesktopNotification notification;
    notification.title = state.app->config().product_name;
    notification.body = text + state.file_name;
    // A notification that cannot be shown has nobody left to tell.
    (void)state.app->show_notification(std::move(notification));
}

gboolean decide_destination_cb(WebKitDownload* download, const char* suggested, DownloadState* state)
{
    std::string folder = downloads_folder();
    state->file_name = desktop::safe_file_name(suggested ? suggested : "");
    auto give_up = [&] {
        state->failed = true;
        notify(*state, failed_text);
        webkit_download_cancel(download);
        return TRUE;
    };
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return give_up();
    auto exists = [&](const std::string& name) {
        g_autofree char* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
        // A dangling link counts as taken: writing through it would create a file somewhere else.
        return g_file_test(path, GFileTest(G_FILE_TEST_EXISTS | G_FILE_TEST_IS_SYMLINK));
    };
    auto name = desktop::unique_file_name(state->file_name, [&](std::string_view candidate) {
        // A download still under way holds its name through the engine's partial file.
        std::string wanted(candidate);
        return exists(wanted) || exists(wanted + std::string(desktop::partial_download_suffix));
    });
    if (!name)
        return give_up();
    state->file_name = name.value();
    g_autofree char* path = g_build_filename(folder.c_str(), state->file_name.c_str(), nullptr);
    g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
    if (!uri)
        return give_up();
    // Another program may create the same name meanwhile: then the download fails rather than replace it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    return TRUE;
}

void failed_cb(WebKitDownload*, GError*, DownloadState* state)
{
    // Our own cancel above has already said so.
    if (state->failed)
        return;
    state->failed = true;
    notify(*state, failed_text);
}

void finished_cb(WebKitDownload*, DownloadState* state)
{
    if (!state->failed)
        notify(*state, saved_text);
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, Application* app)
{
    auto* state = new DownloadState { app, std::string(desktop::fallback_download_name), false };
    // A failure before a name was chosen still names what the server offered.
    WebKitURIRequest* request = webkit_download_get_request(download);
    g_autoptr(GUri) uri
        = request ? g_uri_parse(webkit_uri_request_get_uri(request), G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (uri) {
        g_autofree char* basename = g_path_get_basename(g_uri_get_path(uri));
        state->file_name = desktop::safe_file_name(basename);
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), state);
    g_signal_connect(download, "failed", G_CALLBACK(failed_cb), state);
    g_signal_connect(download, "finished", G_CALLBACK(finished_cb), state);
    g_object_set_data_full(G_OBJECT(download), "talvoro-download-state", state,
        [](gpointer data) { delete static_cast<DownloadState*>(data); });
}

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)
        || webkit_response_policy_decision_is_mime_type_supported(response_decision))
        return FALSE;
    // The engine's own handler would drop it without a word, as it does with a download link whose name
    // it could not read. An error answer or an empty one stays the page load's business.
    guint status = webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response_decision));
    if (status < 200 || status > 299 || status == 204 || status == 205)
        return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
}

} // namespace

std::string_view download_links_world_script()
{
    return download_links_world_js;
}

void install_downloads(Application& app, WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(download_started_cb), &app);
}

void watch_downloads(WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
}

} // namespace tk::gtk
