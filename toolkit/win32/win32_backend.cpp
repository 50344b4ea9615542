#include "toolkit/win32/win32_backend.h"

#include "toolkit/notify/notify_identity.h"
#include "toolkit/application.h"
#include "toolkit/platform.h"
#include "toolkit/win32/dpi.h"
#include "toolkit/win32/missing_runtime_dialog.h"
#include "toolkit/win32/native_window.h"
#include "toolkit/win32/notify_icon.h"
#include "toolkit/win32/system_info.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/webview_runtime.h"

#include <commctrl.h>
#include <objbase.h>
#include <shobjidl.h>

namespace tk::win32 {

extern const std::string_view transport_page_js;

namespace {

constexpr const char* internal_address = "http://talvoro.localhost";
constexpr const char* runtime_missing = "the WebView2 Runtime is not installed";

// The identity toasts are sent under: the application identifier, or Windows PowerShell's when the
// program runs from a build tree (a development build has no Start-menu shortcut of its own). Without
// its own path the program cannot tell which, and says why in the system's words.
Result<std::wstring> notification_identity(const std::string& identifier)
{
    auto path = executable_path();
    if (!path)
        return Error { error_text(long(GetLastError())) };
    auto location
        = tk::notify::locate_executable(to_utf8(*path), [](std::string_view file) { return file_exists(file); });
    return to_wide(tk::notify::notification_identity(location, identifier));
}

} // namespace

Win32Backend::Win32Backend() = default;

Win32Backend::~Win32Backend()
{
    m_loop_gone = true;
    m_environment.reset();
    if (m_task_window)
        DestroyWindow(m_task_window);
    if (m_com_initialized)
        CoUninitialize();
}

Result<void> Win32Backend::assemble(Application& app)
{
    m_app = &app;

    // WebView2 lives in a single-threaded apartment on the thread that runs the message loop.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com))
        return Error { "COM could not be initialised on the main thread: " + error_text(com) };
    m_com_initialized = true;

    // Once, before any window exists; refused requests leave the system's default, which still works.
    (void)request_dpi_awareness(find_dpi_awareness_api());

    // The taskbar and the Start-menu shortcut know the program by its application identifier.
    std::wstring identifier = to_wide(app.config().identifier);
    (void)SetCurrentProcessExplicitAppUserModelID(identifier.c_str()); // cosmetic: the taskbar groups by it

    // Loads comctl32 through the manifest's activation context (version 6, which has task dialogs).
    INITCOMMONCONTROLSEX controls { sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES };
    (void)InitCommonControlsEx(&controls);

    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = task_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = task_window_class;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Error { "the message window class could not be registered: " + error_text(long(GetLastError())) };
    m_task_window = CreateWindowExW(
        0, task_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_task_window)
        return Error { "the message window could not be created: " + error_text(long(GetLastError())) };

    m_notifier = std::make_unique<ToastNotifier>(windows_major_version());
    return success();
}

void Win32Backend::run(std::function<void()> on_ready)
{
    (void)post(std::move(on_ready));
    m_loop_running = true;
    MSG message;
    while (!m_stop_requested) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    m_loop_running = false;
    m_loop_gone = true;
}

bool Win32Backend::post(std::function<void()> task)
{
    if (m_loop_gone || !m_task_window)
        return false;
    bool wake;
    {
        std::lock_guard lock(m_tasks_mutex);
        wake = m_tasks.empty();
        m_tasks.push_back(std::move(task));
    }
    // One wake-up message drains the whole queue.
    if (wake && !PostMessageW(m_task_window, tasks_message, 0, 0)) {
        std::lock_guard lock(m_tasks_mutex);
        m_tasks.clear();
        return false;
    }
    return true;
}

void Win32Backend::stop()
{
    m_stop_requested = true;
    if (m_loop_running)
        PostQuitMessage(0);
}

void Win32Backend::run_tasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_tasks_mutex);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks) {
        if (m_stop_requested)
            break; // the loop is ending: what is left would run against a closing application
        task();
    }
}

LRESULT CALLBACK Win32Backend::task_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Backend*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == tasks_message) {
        self->run_tasks();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Result<com::ComPtr<com::ICoreWebView2Environment>> Win32Backend::web_environment()
{
    if (m_environment)
        return m_environment;
    auto runtime = locate_webview_runtime();
    if (!runtime) {
        show_missing_runtime_dialog();
        return Error { runtime_missing };
    }
    EnvironmentOutcome outcome
        = create_environment(*runtime, user_data_folder_for(to_wide(m_app->config().identifier)));
    if (means_runtime_missing(outcome.error)) {
        show_missing_runtime_dialog();
        return Error { runtime_missing };
    }
    if (FAILED(outcome.error))
        return Error { "the WebView2 environment could not be created: " + error_text(outcome.error) };
    m_environment = outcome.environment;
    return m_environment;
}

Result<com::ComPtr<com::ICoreWebView2Environment>> Win32Backend::renew_web_environment()
{
    m_environment.reset();
    auto runtime = locate_webview_runtime();
    if (!runtime)
        return Error { runtime_missing };
    EnvironmentOutcome outcome
        = create_environment(*runtime, user_data_folder_for(to_wide(m_app->config().identifier)));
    if (FAILED(outcome.error))
        return Error { "the WebView2 environment could not be created: " + error_text(outcome.error) };
    m_environment = outcome.environment;
    return m_environment;
}

Result<std::unique_ptr<NativeWindow>> Win32Backend::create_window(const WindowDesc& desc, const PageScripts& scripts)
{
    return Win32Window::create(*this, desc, scripts);
}

Result<std::unique_ptr<NativeTray>> Win32Backend::create_tray(const TrayDesc& desc)
{
    return NotifyIcon::create(*m_app, desc);
}

Result<void> Win32Backend::show_notification(DesktopNotification notification)
{
    if (!m_notifier)
        return Error { "the notification service is not set up" };
    auto identity = notification_identity(m_app->config().identifier);
    if (!identity)
        return identity.error();
    m_notifier->show(std::move(identity.value()), std::move(notification));
    return success();
}

void Win32Backend::withdraw_notification(const std::string&)
{
    // No toast here is ever taken back: WebView2 raises no event for the dialogs it shows itself, so this
    // backend shows no reminder of a waiting page (toolkit/answer_reminder.h) that would need withdrawing.
}

std::string Win32Backend::page_transport_script() const
{
    return std::string(transport_page_js);
}

std::string Win32Backend::internal_page_address() const
{
    return internal_address;
}

} // namespace tk::win32

namespace tk {

std::unique_ptr<Backend> make_platform_backend()
{
    return std::make_unique<win32::Win32Backend>();
}

} // namespace tk
