#include "toolkit/gtk/find_bar.h"

#include "toolkit/gtk/gobject_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tk::gtk {

namespace {

constexpr const char* bar_key = "talvoro-find-bar";
// Counting stops here; a page with more matches than this says so instead of a number.
constexpr guint max_matches = 1000;
// As in a browser: letter case does not count, and the last match leads back to the first.
constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The bar's widgets, held until the view goes, so an answer of the engine that arrives while the window
// is being torn down still finds them.
struct FindBar {
    GObjectPtr<GtkWidget> revealer;
    GObjectPtr<GtkWidget> entry;
    GObjectPtr<GtkWidget> count;
    // The time of the key press that opened the bar (Ctrl + F).
    guint32 opened_at = GDK_CURRENT_TIME;
};

FindBar* bar_of(WebKitWebView* view)
{
    return static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), bar_key));
}

std::string count_text(guint matches)
{
    if (matches == G_MAXUINT)
        return "più di " + std::to_string(max_matches) + " risultati";
    if (matches == 0)
        return "nessun risultato";
    if (matches == 1)
        return "1 risultato";
    return std::to_string(matches) + " risultati";
}

const char* search_text(const FindBar& bar)
{
    return gtk_entry_get_text(GTK_ENTRY(bar.entry.get()));
}

void show_count(const FindBar& bar, guint matches)
{
    gtk_label_set_text(GTK_LABEL(bar.count.get()), count_text(matches).c_str());
    GtkStyleContext* style = gtk_widget_get_style_context(bar.entry.get());
    if (matches == 0)
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    else
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

// A new search starts from the top of the page, selects the first match and counts them all.
void search(WebKitWebView* view, const FindBar& bar)
{
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    const char* text = search_text(bar);
    if (!*text) {
        webkit_find_controller_search_finish(finder);
        gtk_label_set_text(GTK_LABEL(bar.count.get()), "");
        gtk_style_context_remove_class(gtk_widget_get_style_context(bar.entry.get()), GTK_STYLE_CLASS_ERROR);
        return;
    }
    webkit_find_controller_count_matches(finder, text, find_options, max_matches);
    webkit_find_controller_search(finder, text, find_options, max_matches);
}

enum class Direction {
    Next,
    Previous,
};

void step(WebKitWebView* view, Direction direction)
{
    FindBar* bar = bar_of(view);
    if (!bar || !*search_text(*bar))
        return;
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    if (direction == Direction::Next)
        webkit_find_controller_search_next(finder);
    else
        webkit_find_controller_search_previous(finder);
}

void close_bar(WebKitWebView* view)
{
    FindBar* bar = bar_of(view);
    if (!bar || !gtk_revealer_get_reveal_child(GTK_REVEALER(bar->revealer.get())))
        return;
    // The highlights go; the current match stays selected, as in a browser.
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view));
    gtk_revealer_set_reveal_child(GTK_REVEALER(bar->revealer.get()), FALSE);
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

void search_changed_cb(GtkSearchEntry*, WebKitWebView* view)
{
    if (FindBar* bar = bar_of(view))
        search(view, *bar);
}

void stop_search_cb(GtkSearchEntry*, WebKitWebView* view)
{
    close_bar(view);
}

void next_match_cb(GtkSearchEntry*, WebKitWebView* view)
{
    step(view, Direction::Next);
}

void previous_match_cb(GtkSearchEntry*, WebKitWebView* view)
{
    step(view, Direction::Previous);
}

// Whether `event` was pressed before the bar opened. The engine answers each key press the page did not
// take in a second pass, which it marks first and sends through the window again, to the view. When
// Control comes back that way after Ctrl + F has put the focus here, the mark stays on the view and it
// would drop the first key typed in the page after the bar closes.
bool pressed_before_opening(const FindBar& bar, const GdkEventKey* event)
{
    return bar.opened_at != GDK_CURRENT_TIME && event->time != GDK_CURRENT_TIME
        && gint32(event->time - bar.opened_at) < 0;
}

// Enter goes on to the next match and Shift + Enter back to the previous one; the entry itself binds only
// the plain key.
gboolean entry_key_press_cb(GtkWidget*, GdkEventKey* event, WebKitWebView* view)
{
    FindBar* bar = bar_of(view);
    if (bar && pressed_before_opening(*bar, event)) {
        // The view takes back its own key, and with it the mark.
        gtk_widget_event(GTK_WIDGET(view), reinterpret_cast<GdkEvent*>(event));
        return TRUE;
    }
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    GdkModifierType modifiers = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
    step(view, modifiers & GDK_SHIFT_MASK ? Direction::Previous : Direction::Next);
    return TRUE;
}

void counted_matches_cb(WebKitFindController*, guint matches, WebKitWebView* view)
{
    if (FindBar* bar = bar_of(view))
        show_count(*bar, matches);
}

void failed_to_find_text_cb(WebKitFindController*, WebKitWebView* view)
{
    if (FindBar* bar = bar_of(view))
        show_count(*bar, 0);
}

// A reload (the dashboard reloads itself on every new message) drops the engine's search: the open bar
// searches the new document again, so its count stays true.
void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    FindBar* bar = bar_of(view);
    if (event == WEBKIT_LOAD_FINISHED && bar && gtk_revealer_get_reveal_child(GTK_REVEALER(bar->revealer.get())))
        search(view, *bar);
}

GtkWidget* icon_button(const char* icon, const char* tooltip, GCallback clicked, WebKitWebView* view)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // A click leaves the keyboard in the entry, so Enter goes on from there.
    gtk_widget_set_focus_on_click(button, FALSE);
    g_signal_connect_object(button, "clicked", clicked, view, G_CONNECT_SWAPPED);
    return button;
}

} // namespace

GtkWidget* add_find_bar(WebKitWebView* view)
{
    GtkWidget* entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Trova nella pagina");
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 24);
    GtkWidget* count = gtk_label_new("");
    // Room for "nessun risultato", so the bar keeps its width while the count changes.
    gtk_label_set_width_chars(GTK_LABEL(count), 16);
    gtk_label_set_xalign(GTK_LABEL(count), 0);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "app-notification");
    gtk_container_add(GTK_CONTAINER(box), entry);
    gtk_container_add(GTK_CONTAINER(box), count);
    gtk_container_add(GTK_CONTAINER(box),
        icon_button("go-up-symbolic", "Risultato precedente",
            G_CALLBACK(+[](WebKitWebView* v) { step(v, Direction::Previous); }), view));
    gtk_container_add(GTK_CONTAINER(box),
        icon_button("go-down-symbolic", "Risultato successivo",
            G_CALLBACK(+[](WebKitWebView* v) { step(v, Direction::Next); }), view));
    gtk_container_add(GTK_CONTAINER(box),
        icon_button("window-close-symbolic", "Chiudi", G_CALLBACK(+[](WebKitWebView* v) { close_bar(v); }), view));

    GtkWidget* revealer = gtk_revealer_new();
    // The bar appears at once: a sliding one realizes its entry only on the next frame, and the keys typed
    // right after Ctrl + F went nowhere until then. Sliding in no time, rather than no transition at all,
    // keeps the hidden bar at its own width (without one, GTK squeezes it to a pixel and warns).
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), 0);
    gtk_widget_set_halign(revealer, GTK_ALIGN_END);
    gtk_widget_set_valign(revealer, GTK_ALIGN_START);
    gtk_widget_set_margin_end(revealer, 16);
    gtk_container_add(GTK_CONTAINER(revealer), box);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), revealer);
    gtk_widget_show_all(revealer);
    gtk_widget_show(overlay);

    auto* bar = new FindBar { GObjectPtr<GtkWidget>::ref(revealer), GObjectPtr<GtkWidget>::ref(entry),
        GObjectPtr<GtkWidget>::ref(count) };
    g_object_set_data_full(G_OBJECT(view), bar_key, bar, [](gpointer data) { delete static_cast<FindBar*>(data); });

    // Every handler is tied to the view: none outlives it.
    g_signal_connect_object(entry, "search-changed", G_CALLBACK(search_changed_cb), view, GConnectFlags(0));
    g_signal_connect_object(entry, "stop-search", G_CALLBACK(stop_search_cb), view, GConnectFlags(0));
    g_signal_connect_object(entry, "next-match", G_CALLBACK(next_match_cb), view, GConnectFlags(0));
    g_signal_connect_object(entry, "previous-match", G_CALLBACK(previous_match_cb), view, GConnectFlags(0));
    g_signal_connect_object(entry, "key-press-event", G_CALLBACK(entry_key_press_cb), view, GConnectFlags(0));
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    g_signal_connect_object(finder, "counted-matches", G_CALLBACK(counted_matches_cb), view, GConnectFlags(0));
    g_signal_connect_object(finder, "failed-to-find-text", G_CALLBACK(failed_to_find_text_cb), view, GConnectFlags(0));
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), nullptr);
    return overlay;
}

void open_find_bar(WebKitWebView* view)
{
    FindBar* bar = bar_of(view);
    if (!bar)
        return;
    bar->opened_at = gtk_get_current_event_time();
    gtk_revealer_set_reveal_child(GTK_REVEALER(bar->revealer.get()), TRUE);
    // Focus selects the entry's text, so typing replaces the last search.
    gtk_widget_grab_focus(bar->entry.get());
    // Reopened, the bar counts the last search's matches again but leaves the page's selection where it is
    // (Enter goes on from there). Moving it would hand the primary selection to the page, and the entry
    // would drop its own selection with it: typing would then add to the old word instead of replacing it.
    const char* text = search_text(*bar);
    if (*text)
        webkit_find_controller_count_matches(
            webkit_web_view_get_find_controller(view), text, find_options, max_matches);
}

} // namespace tk::gtk
