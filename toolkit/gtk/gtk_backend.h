/*
 * Drives the toolkit from the GLib main loop. assemble() must succeed first, since window and
 * notification calls dereference what it creates. run() then blocks until stop() quits the loop,
 * while post() queues tasks as idle sources.
 */
#pragma once

#include "toolkit/backend.h"
#include "toolkit/gtk/notifier.h"
#include "toolkit/gtk/session_bus.h"
#include "toolkit/gtk/web_context.h"

#include <memory>

namespace tk::gtk {

// GTK 3 + WebKitGTK 4.1 on the GLib main loop.
class GtkBackend final : public Backend {
public:
    GtkBackend();
    ~GtkBackend() override;

    Result<void> assemble(Application& app) override;
    void run(std::function<void()> on_ready) override;
    bool post(std::function<void()> task) override;
    void stop() override;
    Result<std::unique_ptr<NativeWindow>> create_window(const WindowDesc& desc, const PageScripts& scripts) override;
    Result<std::unique_ptr<NativeTray>> create_tray(const TrayDesc& desc) override;
    Result<void> show_notification(DesktopNotification notification) override;
    void withdraw_notification(const std::string& tag) override;
    std::string page_transport_script() const override;
    std::string internal_page_address() const override;

private:
    Application* m_app = nullptr;
    // Outlives the two below: members are destroyed in reverse order.
    std::unique_ptr<SharedSessionBus> m_shared_bus;
    std::unique_ptr<WebContext> m_web_context;
    std::unique_ptr<Notifier> m_notifier;
    bool m_loop_running = false;
    // Once set, post() refuses tasks by returning false.
    bool m_loop_gone = false;
    // A stop() before run() makes it skip gtk_main.
    bool m_stop_requested = false;
};

} // namespace tk::gtk
