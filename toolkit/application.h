#pragma once

// The assembled application: it owns the windows, the tray entries, the menu listeners, the plug-ins and
// the fixed configuration, and it is the one place the backend reports desktop events to.

#include "toolkit/backend.h"
#include "toolkit/config.h"
#include "toolkit/internal_address.h"
#include "toolkit/plugin.h"
#include "toolkit/result.h"
#include "toolkit/router.h"
#include "toolkit/tray.h"
#include "toolkit/window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

using MenuListener = std::function<void(Application&, std::string_view item_id)>;
using TrayId = uint64_t;

class Application {
public:
    Application(const Config& config, std::unique_ptr<Backend> backend, std::vector<Plugin> plugins);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const Config& config() const { return m_config; }
    Backend& backend() { return *m_backend; }
    // The address the backend serves the host's own pages under; pages there are local.
    const InternalAddress& internal_address() const { return m_internal_address; }
    // Backends hand every page call to it.
    Router& router() { return m_router; }

    // Windows. The registry keeps every open window under its unique label.
    Result<Window*> create_window(WindowDesc desc);
    Window* window(std::string_view label);
    size_t window_count() const { return m_windows.size(); }

    // Menus and tray entries.
    Result<MenuItem> create_menu_item(
        std::string id, std::string text, ItemEnabled enabled, std::optional<std::string> accelerator);
    Result<Menu> create_menu(std::vector<MenuItem> items);
    // Adds the entry to the notification area and to the tray store; a menu-choice handler given here is
    // appended to the application-wide menu listeners.
    Result<TrayId> create_tray(TrayDesc desc, MenuListener on_menu_choice = {});
    size_t tray_count() const { return m_trays.size(); }
    // Whether a notification-area host shows one of the entries, so a hidden window can be brought back.
    bool tray_has_host() const;
    void add_menu_listener(MenuListener listener);

    // Desktop notifications. Shows one without blocking the caller; an error only when it cannot be shown
    // at all for a reason known at once.
    [[nodiscard]] Result<void> show_notification(DesktopNotification notification);
    // Takes the notifications shown with this (non-empty) tag off the desktop again.
    void withdraw_notification(const std::string& tag);

    // Queues an exit request to the event loop. It is never prevented; the process ends with the given
    // code, 0 when none is given.
    void request_exit(std::optional<int> code = std::nullopt);

    // Runs the event loop until an exit request is carried out; returns the exit code. The set-up step
    // runs once the loop is ready; its error ends the loop and is returned.
    Result<int> run(std::function<Result<void>(Application&)> setup);

    // --- Events from the backend (main thread) ---
    // The user picked a menu item of any menu of the application.
    void dispatch_menu_event(std::string_view item_id);
    // A window has been destroyed: its entry leaves the registry.
    void window_destroyed(std::string_view label);

    const std::vector<Plugin>& plugins() const { return m_plugins; }
    const PageScripts& page_scripts() const { return m_page_scripts; }

private:
    void clean_up();

    const Config& m_config;
    std::unique_ptr<Backend> m_backend;
    InternalAddress m_internal_address;
    Router m_router;
    std::vector<Plugin> m_plugins;
    PageScripts m_page_scripts;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
    std::map<TrayId, std::unique_ptr<NativeTray>> m_trays;
    TrayId m_next_tray_id = 1;
    std::vector<MenuListener> m_menu_listeners;
    std::optional<Error> m_setup_error;
    int m_exit_code = 0;
    bool m_exiting = false;
};

} // namespace tk
