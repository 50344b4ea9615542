#pragma once

// The GTK side of the answer reminder: translates the dialogs that hold a page until someone answers (the
// engine's own script dialogs, and the print dialog the page opens with window.print()) and the window's
// activity into the core's rule (toolkit/answer_reminder.h), and carries out what it returns with one
// GLib timer and the application's notifications. The dialogs stay the engine's: they are watched, never
// answered or replaced here.

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tk {
class Application;
}

namespace tk::gtk {

class PageDialogs {
public:
    // Watches `view` in `window` (the window registered under `label`) until destroyed.
    static std::unique_ptr<PageDialogs> watch(
        Application& app, GtkWidget* window, WebKitWebView* view, const std::string& label);
    virtual ~PageDialogs() = default;
};

} // namespace tk::gtk
