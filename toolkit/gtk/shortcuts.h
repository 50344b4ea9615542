#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tk::gtk {

// What a browser window answers to and the engine does not: zoom (Ctrl + plus, minus, 0 and Ctrl + wheel;
// nothing is stored), finding in the page (Ctrl + F opens the find bar), printing (Ctrl + P opens the print
// dialog) and reloading (F5, Ctrl + R). The keys reach the window before the page, as in a browser.
void install_shortcuts(GtkWidget* window, WebKitWebView* view);

} // namespace tk::gtk
