#include "toolkit/gtk/modal_dialogs.h"

#include <gtk/gtk.h>

namespace tk::gtk {

namespace {

// How often, and how many times, a close request waits for the cancelled dialogs to let go of the window.
constexpr unsigned retry_interval_ms = 50;
constexpr int retries = 40;

bool held_by_a_dialog(GtkWindow* window)
{
    GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
    return grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(window);
}

struct PendingClose {
    GtkWindow* window;
    int retries_left;
};

gboolean close_when_free(gpointer data)
{
    auto* pending = static_cast<PendingClose*>(data);
    if (held_by_a_dialog(pending->window)) {
        // The dialog's owner has not let it go yet (or another one came up): ask again, for a while.
        cancel_modal_dialogs(pending->window);
        return --pending->retries_left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    gtk_window_close(pending->window);
    return G_SOURCE_REMOVE;
}

void handle_event(GdkEvent* event, gpointer)
{
    if (event->type == GDK_DELETE) {
        GtkWidget* widget = gtk_get_event_widget(event);
        if (widget && GTK_IS_WINDOW(widget) && held_by_a_dialog(GTK_WINDOW(widget))) {
            cancel_modal_dialogs(GTK_WINDOW(widget));
            // The close itself comes once the dialogs' loops have returned, which is after this event.
            g_timeout_add_full(G_PRIORITY_DEFAULT, retry_interval_ms, close_when_free,
                new PendingClose { GTK_WINDOW(g_object_ref(widget)), retries }, [](gpointer data) {
                    auto* pending = static_cast<PendingClose*>(data);
                    g_object_unref(pending->window);
                    delete pending;
                });
        }
    }
    gtk_main_do_event(event);
}

} // namespace

void cancel_modal_dialogs(GtkWindow* parent)
{
    GList* windows = gtk_window_list_toplevels();
    // Answering one dialog may destroy others; each is held until the end.
    g_list_foreach(
        windows, [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
    for (GList* item = windows; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (!GTK_IS_DIALOG(window) || !gtk_window_get_modal(window) || !gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        if (parent && gtk_window_get_transient_for(window) != parent)
            continue;
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
    g_list_free_full(windows, g_object_unref);
}

void close_windows_past_their_modal_dialogs()
{
    gdk_event_handler_set(handle_event, nullptr, nullptr);
}

} // namespace tk::gtk
