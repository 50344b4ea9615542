#include "toolkit/gtk/shortcuts.h"

#include "toolkit/desktop/zoom.h"
#include "toolkit/gtk/find_bar.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tk::gtk {

namespace {

void zoom(WebKitWebView* view, desktop::ZoomStep step)
{
    webkit_web_view_set_zoom_level(view, desktop::next_zoom_level(webkit_web_view_get_zoom_level(view), step));
}

void print(WebKitWebView* view)
{
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(view);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // The dialog runs its own loop until the user prints or cancels; the page and the host keep running.
    webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
}

gboolean key_press_cb(GtkWidget*, GdkEventKey* event, WebKitWebView* view)
{
    GdkModifierType modifiers = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
    // Shift is part of how "+" is typed on most layouts; it does not make another shortcut.
    bool control = (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
    if (modifiers == 0 && event->keyval == GDK_KEY_F5) {
        webkit_web_view_reload(view);
        return TRUE;
    }
    // Back and forward, as in a browser and in the Windows runtime.
    if (modifiers == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left)) {
        webkit_web_view_go_back(view);
        return TRUE;
    }
    if (modifiers == GDK_MOD1_MASK && (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right)) {
        webkit_web_view_go_forward(view);
        return TRUE;
    }
    if (!control)
        return FALSE;
    switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
        zoom(view, desktop::ZoomStep::In);
        return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
        zoom(view, desktop::ZoomStep::Out);
        return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
        zoom(view, desktop::ZoomStep::Reset);
        return TRUE;
    case GDK_KEY_f:
    case GDK_KEY_F:
        open_find_bar(view);
        return TRUE;
    case GDK_KEY_p:
    case GDK_KEY_P:
        print(view);
        return TRUE;
    case GDK_KEY_r:
    case GDK_KEY_R:
        webkit_web_view_reload(view);
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean scroll_cb(GtkWidget*, GdkEventScroll* event, WebKitWebView* view)
{
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK)
        return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP)
        dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        dy = event->delta_y;
    if (dy < 0)
        zoom(view, desktop::ZoomStep::In);
    else if (dy > 0)
        zoom(view, desktop::ZoomStep::Out);
    // Held Control with the wheel never scrolls the page, also when the step leaves the level as it is.
    return TRUE;
}

} // namespace

void install_shortcuts(GtkWidget* window, WebKitWebView* view)
{
    // Tied to the view: the handlers go when it does.
    g_signal_connect_object(window, "key-press-event", G_CALLBACK(key_press_cb), view, GConnectFlags(0));
    g_signal_connect_object(view, "scroll-event", G_CALLBACK(scroll_cb), view, GConnectFlags(0));
}

} // namespace tk::gtk
