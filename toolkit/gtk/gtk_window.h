/*
 * Ties a top-level GTK window and its web view to one object. create() adds the scripts and starts
 * the load before building the window, then connects signals holding a raw pointer to the object,
 * which the destructor disconnects. When GTK destroys the window first, destroy_cb has the
 * application drop the object.
 */
#pragma once

#include "toolkit/backend.h"
#include "toolkit/crash_backoff.h"
#include "toolkit/gtk/gobject_ptr.h"
#include "toolkit/window.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventWindowState GdkEventWindowState;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tk {
class Application;
}

namespace tk::gtk {

class LoadWatch;
class PageDialogs;
class WebContext;

// A GtkWindow whose whole client area is one WebKitWebView.
class GtkNativeWindow final : public NativeWindow {
public:
    static Result<std::unique_ptr<NativeWindow>> create(
        Application& app, WebContext& context, const WindowDesc& desc, const PageScripts& scripts);
    ~GtkNativeWindow() override;

    bool is_visible() const override;
    bool is_minimized() const override;
    bool is_maximized() const override;
    bool is_focused() const override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> minimize() override;
    Result<void> bring_to_front() override;
    Result<void> toggle_maximize() override;
    std::string title() const override;
    double scale_factor() const override;
    // Measures the view in device pixels: 800x600 at scale 2 gives 1600x1200.
    PhysicalSize inner_size() const override;

private:
    GtkNativeWindow(Application& app, std::string label);

    static void destroy_cb(GtkWidget* widget, GtkNativeWindow* self);
    static int window_state_cb(GtkWidget* widget, GdkEventWindowState* event, GtkNativeWindow* self);
    // Reloads at once on a zero delay; otherwise a timer holds its own view reference and address
    // copy, so it may outlive this object.
    void web_process_terminated();

    Application& m_app;
    std::string m_label;
    // The address the window was opened on, for a web process that dies before its first load commits.
    std::string m_address;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    GObjectPtr<WebKitUserContentManager> m_content;
    std::unique_ptr<LoadWatch> m_load_watch;
    std::unique_ptr<PageDialogs> m_page_dialogs;
    bool m_minimized = false;
    // Set by destroy_cb, so the destructor does not destroy the widget twice.
    bool m_destroyed = false;
    CrashBackoff m_crash_backoff;
};

} // namespace tk::gtk
