#include "toolkit/gtk/downloads.h"

#include "toolkit/application.h"
#include "toolkit/desktop/download_name.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tk::gtk {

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
    auto name = desktop::unique_file_name(state->file_name, [&](std::string_view candidate) {
        g_autofree char* path = g_build_filename(folder.c_str(), std::string(candidate).c_str(), nullptr);
        // A dangling link counts as taken: writing through it would create a file somewhere else.
        return g_file_test(path, GFileTest(G_FILE_TEST_EXISTS | G_FILE_TEST_IS_SYMLINK));
    });
    if (!name)
        return give_up();
    state->file_name = name.value();
    g_autofree char* path = g_build_filename(folder.c_str(), state->file_name.c_str(), nullptr);
    g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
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
    auto* state = new DownloadState { app, {}, false };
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

} // namespace

void install_downloads(Application& app, WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(download_started_cb), &app);
}

} // namespace tk::gtk
