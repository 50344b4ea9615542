#pragma once

// An in-memory backend: it records what the core asked for and lets tests play the desktop's part.

#include "toolkit/backend.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tk::fake {

struct FakeWindowState {
    WindowDesc desc;
    PageScripts scripts;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    int show_calls = 0;
    int hide_calls = 0;
    int minimize_calls = 0;
    int bring_to_front_calls = 0;
    bool destroyed = false;
};

struct FakeTrayState {
    TrayDesc desc;
    // Whether a notification-area host shows the entry; tests change it to play a host coming or going.
    bool has_host = true;
    bool removed = false;
};

class FakeBackend;

// What the tests see of the desktop. It outlives the backend, so tests can look at it after the run.
struct FakeDesktop {
    std::optional<Error> assemble_error;
    std::optional<Error> window_error;
    std::optional<Error> tray_error;
    // Whether new tray entries find a notification-area host.
    bool tray_host = true;
    // When set, every notification is refused with it and none is recorded.
    std::optional<Error> notification_error;
    std::vector<std::shared_ptr<FakeWindowState>> windows;
    std::vector<std::shared_ptr<FakeTrayState>> trays;
    std::vector<DesktopNotification> notifications;
    // The tags withdraw_notification was called with, in order.
    std::vector<std::string> withdrawn_notifications;
    std::vector<std::string> log;
    bool loop_running = false;
    bool loop_gone = false;
    // Events the test plays once the loop runs, in order, after the set-up step.
    std::deque<std::function<void(Application&)>> script;
    FakeBackend* backend = nullptr;
    Application* app = nullptr;
};

class FakeBackend final : public Backend {
public:
    explicit FakeBackend(FakeDesktop& desktop);
    ~FakeBackend() override;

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

    // The user closes a window: it is destroyed and leaves the registry.
    void close_window(std::string_view label);

private:
    FakeDesktop& m_desktop;
    Application* m_app = nullptr;
    std::deque<std::function<void()>> m_queue;
    bool m_stopped = false;
};

} // namespace tk::fake
