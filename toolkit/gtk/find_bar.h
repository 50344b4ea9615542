#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tk::gtk {

// Find in page, as the Windows runtime offers it: a bar over the top right of the page with an entry and
// the number of matches ("3 risultati"). Typing searches as one goes, Enter and Shift + Enter go to the next
// and previous match, Esc closes the bar and gives the keyboard back to the page.

// Puts `view` into an overlay that holds its find bar, hidden, and returns the overlay, to be placed where
// the view would have gone. The bar lives as long as the view.
GtkWidget* add_find_bar(WebKitWebView* view);

// Shows the bar of `view` (Ctrl + F) with the focus in its entry; nothing for a view without a bar.
void open_find_bar(WebKitWebView* view);

} // namespace tk::gtk
