/*
 * Joins the backend to the objects the host owns: the backend makes windows and tray entries, and
 * the maps here keep them. The page scripts are composed in the constructor, so they are ready
 * before the first window is created with them. An exit normally takes one path: request_exit
 * queues a task that records the code and stops the loop, then run cleans up and returns the code
 * or the set-up error.
 */
#include "toolkit/application.h"

#include "toolkit/page_scripts.h"

#include <cstdio>
#include <cstdlib>

namespace tk {

namespace {

std::string compose_shell_api(const Backend& backend);

} // namespace

// The configuration is kept by reference and must outlive the application. Members are initialised
// in the order of their declaration, so m_backend has to stay declared before m_internal_address,
// which is read from it.
Application::Application(const Config& config, std::unique_ptr<Backend> backend, std::vector<Plugin> plugins)
    : m_config(config)
    , m_backend(std::move(backend))
    , m_internal_address(m_backend->internal_page_address())
    , m_router(*this)
    , m_plugins(std::move(plugins))
{
    if (m_config.with_global_shell)
        m_page_scripts.shell_api = compose_shell_api(*m_backend);
    for (const Plugin& plugin : m_plugins) {
        if (!plugin.page_script.empty())
            m_page_scripts.plugin_scripts.push_back(plugin.page_script);
    }
}

Application::~Application()
{
    // Native objects go before the backend that made them.
    m_trays.clear();
    m_windows.clear();
}

Result<Window*> Application::create_window(WindowDesc desc)
{
    // Checked before the backend is asked, so a duplicate label creates no native window.
    if (m_windows.contains(desc.label))
        return Error { "a window with label `" + desc.label + "` already exists" };
    if (!desc.icon && m_config.default_window_icon)
        desc.icon = m_config.default_window_icon;
    auto native = m_backend->create_window(desc, m_page_scripts);
    if (!native)
        return native.error();
    auto window = std::make_unique<Window>(desc.label, std::move(native.value()));
    Window* handle = window.get();
    // The map owns the window through a pointer, so the returned handle stays valid while other
    // windows come and go, until window_destroyed erases this one.
    m_windows.emplace(desc.label, std::move(window));
    return handle;
}

Window* Application::window(std::string_view label)
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

void Application::window_destroyed(std::string_view label)
{
    auto it = m_windows.find(label);
    // An unknown label returns here, so a second report for the same window does not request
    // another exit.
    if (it == m_windows.end())
        return;
    m_windows.erase(it);
    if (m_windows.empty())
        request_exit();
}

Result<MenuItem> Application::create_menu_item(
    std::string id, std::string text, ItemEnabled enabled, std::optional<std::string> accelerator)
{
    if (id.empty())
        return Error { "a menu item needs an id" };
    return MenuItem { std::move(id), std::move(text), enabled == ItemEnabled::Yes, std::move(accelerator) };
}

Result<Menu> Application::create_menu(std::vector<MenuItem> items)
{
    return Menu { std::move(items) };
}

Result<TrayId> Application::create_tray(TrayDesc desc, MenuListener on_menu_choice)
{
    auto native = m_backend->create_tray(desc);
    if (!native)
        return native.error();
    TrayId id = m_next_tray_id++;
    m_trays.emplace(id, std::move(native.value()));
    // Added only once the tray exists, so a failed creation leaves no listener behind. The
    // listener hears the choices of every menu, not just this tray's.
    if (on_menu_choice)
        add_menu_listener(std::move(on_menu_choice));
    return id;
}

bool Application::tray_has_host() const
{
    for (const auto& [id, tray] : m_trays) {
        if (tray->has_host())
            return true;
    }
    return false;
}

void Application::add_menu_listener(MenuListener listener)
{
    m_menu_listeners.push_back(std::move(listener));
}

void Application::dispatch_menu_event(std::string_view item_id)
{
    // A listener may add listeners; those see the next event, not this one.
    auto listeners = m_menu_listeners;
    for (auto& listener : listeners)
        listener(*this, item_id);
}

Result<void> Application::show_notification(DesktopNotification notification)
{
    return m_backend->show_notification(std::move(notification));
}

void Application::withdraw_notification(const std::string& tag)
{
    if (!tag.empty())
        m_backend->withdraw_notification(tag);
}

void Application::request_exit(std::optional<int> code)
{
    int exit_code = code.value_or(0);
    bool queued = m_backend->post([this, exit_code] {
        // The first request carried out decides the code: after requests with 3 and then 0, the
        // application ends with 3.
        if (m_exiting)
            return;
        m_exiting = true;
        m_exit_code = exit_code;
        m_backend->stop();
    });
    if (!queued) {
        // The loop is gone: nothing else will clean up, so take the entries off the desktop and end now.
        m_trays.clear();
        std::fflush(nullptr);
        std::exit(exit_code);
    }
}

Result<int> Application::run(std::function<Result<void>(Application&)> setup)
{
    // The task holds setup by reference, which works because the parameter lives until this
    // function returns, after the loop has ended.
    m_backend->run([this, &setup] {
        auto result = setup(*this);
        if (!result) {
            m_setup_error = result.error();
            // Marks the exit as under way, so a request queued during the failed set-up does
            // nothing later.
            m_exiting = true;
            m_backend->stop();
        }
    });
    clean_up();
    if (m_setup_error)
        return *m_setup_error;
    return m_exit_code;
}

void Application::clean_up()
{
    m_trays.clear();
    // Windows are only hidden here and stay in the map until the destructor; one that fails to
    // hide does not stop the rest.
    for (auto& [label, window] : m_windows)
        (void)window->hide();
}

namespace {

std::string compose_shell_api(const Backend& backend)
{
    // The general page API sees its transport as a parameter, so nothing else of the host is global.
    std::string script = "(function (transport) {\n";
    script += page::shell_api_js;
    // The line break before the brace keeps a line comment at the end of the page API from
    // swallowing the closing text.
    script += "\n})(";
    script += backend.page_transport_script();
    script += ");\n";
    return script;
}

} // namespace

} // namespace tk
