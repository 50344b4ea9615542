/*
 * Plays a desktop in memory, on one thread and without real windows. The backend keeps its results
 * in the FakeDesktop it is given, and each window or tray shares a state object with that desktop,
 * so the state can still be read once the window or tray is destroyed. A successful assemble
 * supplies the application that run passes to the scripted events. Errors preset in the desktop
 * make the matching calls fail.
 */
#include "toolkit/fake/fake_backend.h"

#include "toolkit/application.h"

namespace tk::fake {

namespace {

class FakeWindow final : public NativeWindow {
public:
    explicit FakeWindow(std::shared_ptr<FakeWindowState> state)
        : m_state(std::move(state))
    {
    }
    // Destruction only sets a flag, since the desktop holds the state too.
    ~FakeWindow() override { m_state->destroyed = true; }

    bool is_visible() const override { return m_state->visible; }
    bool is_minimized() const override { return m_state->minimized; }
    bool is_maximized() const override { return m_state->maximized; }
    bool is_focused() const override { return m_state->focused; }
    Result<void> show() override
    {
        ++m_state->show_calls;
        m_state->visible = true;
        return success();
    }
    Result<void> hide() override
    {
        ++m_state->hide_calls;
        m_state->visible = false;
        m_state->focused = false;
        return success();
    }
    Result<void> minimize() override
    {
        // A minimized window still counts as visible but loses the focus, so minimizing a hidden
        // one makes is_visible true.
        ++m_state->minimize_calls;
        m_state->visible = true;
        m_state->minimized = true;
        m_state->focused = false;
        return success();
    }
    Result<void> bring_to_front() override
    {
        ++m_state->bring_to_front_calls;
        m_state->focused = true;
        return success();
    }
    Result<void> toggle_maximize() override
    {
        m_state->maximized = !m_state->maximized;
        return success();
    }
    std::string title() const override { return m_state->desc.title; }
    double scale_factor() const override { return 1.0; }
    PhysicalSize inner_size() const override
    {
        // The scale factor is fixed at 1.0, so the described size needs a cast but no scaling.
        return { static_cast<uint32_t>(m_state->desc.inner_size.width),
            static_cast<uint32_t>(m_state->desc.inner_size.height) };
    }

private:
    std::shared_ptr<FakeWindowState> m_state;
};

class FakeTray final : public NativeTray {
public:
    explicit FakeTray(std::shared_ptr<FakeTrayState> state)
        : m_state(std::move(state))
    {
    }
    ~FakeTray() override { m_state->removed = true; }

    bool has_host() const override { return m_state->has_host; }

private:
    std::shared_ptr<FakeTrayState> m_state;
};

} // namespace

FakeBackend::FakeBackend(FakeDesktop& desktop)
    : m_desktop(desktop)
{
    m_desktop.backend = this;
}

FakeBackend::~FakeBackend()
{
    // The desktop outlives the backend, so its pointers are cleared here rather than left
    // dangling.
    m_desktop.backend = nullptr;
    m_desktop.app = nullptr;
    m_desktop.loop_gone = true;
}

Result<void> FakeBackend::assemble(Application& app)
{
    m_desktop.log.push_back("assemble");
    // A preset error returns before the application is stored, so m_app stays null and run must
    // not play scripted events.
    if (m_desktop.assemble_error)
        return *m_desktop.assemble_error;
    m_app = &app;
    m_desktop.app = &app;
    return success();
}

// Calls on_ready first, even if stop came earlier, then works on the calling thread until stopped
// or out of work.
void FakeBackend::run(std::function<void()> on_ready)
{
    m_desktop.loop_running = true;
    m_desktop.log.push_back("loop ready");
    on_ready();
    // The loop runs until stopped or until nothing is left to do; a real loop would wait for more events.
    while (!m_stopped) {
        // Posted tasks go before the next scripted event. If the first of two events posts a task,
        // the order is first event, task, second event.
        if (!m_queue.empty()) {
            // Moved out and popped before the call, so the task is no longer in the queue while it
            // runs and may post others.
            auto task = std::move(m_queue.front());
            m_queue.pop_front();
            task();
        } else if (!m_desktop.script.empty()) {
            auto event = std::move(m_desktop.script.front());
            m_desktop.script.pop_front();
            event(*m_app);
        } else {
            break;
        }
    }
    m_desktop.loop_running = false;
    m_desktop.log.push_back(m_stopped ? "loop stopped" : "loop idle");
}

bool FakeBackend::post(std::function<void()> task)
{
    if (m_desktop.loop_gone)
        return false;
    m_desktop.log.push_back("posted");
    // Only queued, never run here; the task waits for the loop in run.
    m_queue.push_back(std::move(task));
    return true;
}

void FakeBackend::stop()
{
    m_desktop.log.push_back("stop");
    // The loop checks the flag between steps: the current task finishes, and those still queued do
    // not run.
    m_stopped = true;
}

Result<std::unique_ptr<NativeWindow>> FakeBackend::create_window(const WindowDesc& desc, const PageScripts& scripts)
{
    // Logged before the error check, so a refused attempt also shows in the log.
    m_desktop.log.push_back("create window " + desc.label);
    if (m_desktop.window_error)
        return *m_desktop.window_error;
    auto state = std::make_shared<FakeWindowState>();
    state->desc = desc;
    state->scripts = scripts;
    state->visible = desc.visible;
    // A window created hidden starts without focus, even when its description asks for it.
    state->focused = desc.visible && desc.focused;
    m_desktop.windows.push_back(state);
    return std::unique_ptr<NativeWindow>(std::make_unique<FakeWindow>(state));
}

Result<std::unique_ptr<NativeTray>> FakeBackend::create_tray(const TrayDesc& desc)
{
    m_desktop.log.push_back("create tray");
    if (m_desktop.tray_error)
        return *m_desktop.tray_error;
    auto state = std::make_shared<FakeTrayState>();
    state->desc = desc;
    // Copied at creation: changing tray_host later affects only new trays, while an existing one
    // follows its own has_host.
    state->has_host = m_desktop.tray_host;
    m_desktop.trays.push_back(state);
    return std::unique_ptr<NativeTray>(std::make_unique<FakeTray>(state));
}

Result<void> FakeBackend::show_notification(DesktopNotification notification)
{
    if (m_desktop.notification_error)
        return *m_desktop.notification_error;
    m_desktop.notifications.push_back(std::move(notification));
    return success();
}

void FakeBackend::withdraw_notification(const std::string& tag)
{
    m_desktop.withdrawn_notifications.push_back(tag);
}

std::string FakeBackend::page_transport_script() const
{
    return "({ send: function (text) { return Promise.reject('no host'); } })";
}

std::string FakeBackend::internal_page_address() const
{
    return "talvoro://localhost";
}

void FakeBackend::close_window(std::string_view label)
{
    m_desktop.log.push_back("close window " + std::string(label));
    // Before a successful assemble there is no application to tell, and the call is only logged.
    // The destroyed flag is not set here but by the window's destructor.
    if (m_app)
        m_app->window_destroyed(label);
}

} // namespace tk::fake
