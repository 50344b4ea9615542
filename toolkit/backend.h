#pragma once

// What a desktop backend supplies. The neutral application object drives it; the backend reports
// desktop events back through the Application's event entry points.

#include "toolkit/notify/desktop_notification.h"
#include "toolkit/result.h"
#include "toolkit/tray.h"
#include "toolkit/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tk {

class Application;

// The host's own page scripts, in the order every document gets them.
struct PageScripts {
    // Runs first, in the page world: the general page API, built on the backend's transport.
    std::string shell_api;
    // The plug-ins' page scripts, after the general page API.
    std::vector<std::string> plugin_scripts;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Connects to the desktop. A failure here means the application cannot be assembled.
    virtual Result<void> assemble(Application& app) = 0;
    // Runs the event loop on the calling (main) thread, calling on_ready once it runs, until stop().
    virtual void run(std::function<void()> on_ready) = 0;
    // Queues a task to the event loop. False when the loop is gone.
    virtual bool post(std::function<void()> task) = 0;
    // Stops the event loop after the event it is handling.
    virtual void stop() = 0;

    virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowDesc& desc, const PageScripts& scripts) = 0;
    virtual Result<std::unique_ptr<NativeTray>> create_tray(const TrayDesc& desc) = 0;

    // Shows one desktop notification without blocking the caller. An error only when it cannot be shown
    // at all for a reason known at once; what goes wrong later, on the desktop's time, is dropped.
    [[nodiscard]] virtual Result<void> show_notification(DesktopNotification notification) = 0;
    // Takes the notifications shown with this tag off the desktop, or keeps them from appearing when the
    // desktop has not shown them yet. Nothing when none is there.
    virtual void withdraw_notification(const std::string& tag) = 0;

    // A JavaScript expression that evaluates, in the page world, to an object with
    // send(text) -> Promise<text>: how the general page API reaches the host.
    virtual std::string page_transport_script() const = 0;
    // The address under which the host serves its own pages, without a trailing slash.
    virtual std::string internal_page_address() const = 0;
};

} // namespace tk
