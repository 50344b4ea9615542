#include "toolkit/win32/native_window.h"

#include "toolkit/application.h"
#include "toolkit/document_script.h"
#include "toolkit/win32/dpi.h"
#include "toolkit/win32/foreground.h"
#include "toolkit/win32/system_info.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/win32_backend.h"

#include <algorithm>

namespace tk::win32 {

namespace {

Result<void> register_window_class()
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = Win32Window::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = Win32Window::window_class;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Error { "the window class could not be registered: " + error_text(long(GetLastError())) };
    return success();
}

} // namespace

Win32Window::Win32Window(Win32Backend& backend, const WindowDesc& desc)
    : m_backend(backend)
    , m_label(desc.label)
    , m_min_inner_size(desc.min_inner_size)
    , m_max_inner_size(desc.max_inner_size)
{
}

Result<std::unique_ptr<NativeWindow>> Win32Window::create(
    Win32Backend& backend, const WindowDesc& desc, const PageScripts& scripts)
{
    // The runtime first: without it there is nothing to show, only the dialog that says so.
    auto environment = backend.web_environment();
    if (!environment)
        return environment.error();

    std::unique_ptr<Win32Window> self(new Win32Window(backend, desc));
    TK_TRY(self->create_native(desc));
    if (desc.visible) {
        ShowWindow(self->m_window, SW_SHOWNORMAL);
        if (desc.focused)
            bring_to_foreground(self->m_window);
    }

    WebViewHost::Options options;
    options.app = &backend.app();
    options.label = desc.label;
    options.parent = self->m_window;
    options.script = document_start_script(scripts, desc.init_scripts);
    options.url = desc.url;
    Win32Window* window = self.get();
    options.on_browser_gone = [window] { window->schedule_recreation(); };
    self->m_webview_options = options;
    options.environment = environment.value();
    auto host = WebViewHost::create(std::move(options));
    if (!host)
        return host.error();
    if (self->m_destroyed)
        return Error { "the window was closed before its web view was ready" };
    self->m_webview = std::move(host.value());
    return std::unique_ptr<NativeWindow>(std::move(self));
}

Result<void> Win32Window::create_native(const WindowDesc& desc)
{
    TK_TRY(register_window_class());
    // The system chooses the position; the size follows once the window knows its display's DPI.
    HWND created = CreateWindowExW(ex_style, window_class, to_wide(desc.title).c_str(), style, CW_USEDEFAULT, 0,
        CW_USEDEFAULT, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    m_window = created; // also null when creation failed after WM_NCCREATE
    if (!m_window)
        return Error { "the window could not be created: " + error_text(long(GetLastError())) };

    unsigned dpi = dpi_for_window(m_window);
    PixelSize outer = window_size_for_client(to_physical(desc.inner_size, dpi), style, ex_style, dpi);
    SetWindowPos(m_window, nullptr, 0, 0, outer.width, outer.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    if (desc.icon) {
        m_icon = std::make_unique<WindowIcon>(*desc.icon);
        if (m_icon->get()) {
            SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon->get()));
            SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon->get()));
        }
    }
    return success();
}

Win32Window::~Win32Window()
{
    m_webview.reset();
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        if (!m_destroyed)
            DestroyWindow(m_window);
    }
}

LRESULT CALLBACK Win32Window::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        // From here on the window's messages reach its object (WM_GETMINMAXINFO comes even earlier).
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_GETMINMAXINFO:
        apply_min_max(*reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
    case WM_DPICHANGED: {
        // The system's suggestion keeps the logical size on the new display.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(m_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
            suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_webview && wparam == SIZE_MINIMIZED) {
            m_webview->set_memory_target(MemoryTarget::Low);
        } else if (m_webview) {
            m_webview->set_memory_target(MemoryTarget::Normal);
            RECT client {};
            if (GetClientRect(m_window, &client))
                m_webview->set_bounds(client);
        }
        return 0;
    case WM_MOVE:
        if (m_webview)
            m_webview->parent_moved();
        return 0;
    case WM_SETFOCUS:
        if (m_webview)
            m_webview->move_focus();
        return 0;
    case WM_TIMER:
        if (wparam == WebViewHost::reload_timer && m_webview) {
            m_webview->reload_now();
            return 0;
        }
        if (wparam == WebViewHost::recovery_timer) {
            if (m_webview)
                m_webview->recovery_timer_fired();
            else
                KillTimer(m_window, wparam);
            return 0;
        }
        if (wparam == recreate_timer) {
            recreate_web_view();
            return 0;
        }
        break;
    case WebViewHost::network_message:
        if (m_webview)
            m_webview->network_changed(wparam ? NetworkState::Up : NetworkState::Down);
        return 0;
    case WM_POWERBROADCAST:
        // Back from sleep: a failed page is tried at once, as when the network comes back.
        if (wparam == PBT_APMRESUMEAUTOMATIC && m_webview)
            m_webview->resumed();
        return TRUE;
    case WM_DESTROY:
        m_destroyed = true;
        m_webview.reset();
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        // While a new web view is being made, recreate_web_view finishes the destruction when it returns.
        if (!m_recreating)
            destroyed();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wparam, lparam);
}

void Win32Window::destroyed()
{
    // The registry drops (and deletes) this window; nothing of it may be touched after this call.
    std::string label = m_label;
    m_backend.app().window_destroyed(label);
}

void Win32Window::schedule_recreation()
{
    // Never from inside the engine's event: the web view that raised it is destroyed on the way. A
    // runtime that keeps failing waits longer each time, as a crashing page does.
    auto delay = m_recreation_backoff.delay_after_crash(CrashBackoff::Clock::now());
    SetTimer(m_window, recreate_timer, UINT(std::max<long long>(delay.count(), USER_TIMER_MINIMUM)), nullptr);
}

void Win32Window::recreate_web_view()
{
    KillTimer(m_window, recreate_timer);
    if (m_recreating)
        return;
    m_recreating = true;
    // The old controller goes first: its browser process is gone, and it holds the old environment.
    m_webview.reset();
    std::unique_ptr<WebViewHost> host;
    if (auto environment = m_backend.renew_web_environment()) {
        WebViewHost::Options options = m_webview_options;
        options.environment = environment.value();
        if (auto created = WebViewHost::create(std::move(options)))
            host = std::move(created.value());
    }
    m_recreating = false;
    if (m_destroyed) {
        // The user closed the window while the engine was starting again.
        host.reset();
        destroyed();
        return;
    }
    m_webview = std::move(host);
    if (!m_webview)
        schedule_recreation(); // the runtime did not come back yet: try again, later each time
}

void Win32Window::apply_min_max(MINMAXINFO& limits) const
{
    unsigned dpi = dpi_for_window(m_window);
    if (m_min_inner_size) {
        PixelSize outer = window_size_for_client(to_physical(*m_min_inner_size, dpi), style, ex_style, dpi);
        limits.ptMinTrackSize = { outer.width, outer.height };
    }
    if (m_max_inner_size) {
        PixelSize outer = window_size_for_client(to_physical(*m_max_inner_size, dpi), style, ex_style, dpi);
        limits.ptMaxTrackSize = { outer.width, outer.height };
    }
}

bool Win32Window::is_visible() const
{
    return IsWindowVisible(m_window);
}
bool Win32Window::is_minimized() const
{
    return IsIconic(m_window);
}
bool Win32Window::is_maximized() const
{
    return IsZoomed(m_window);
}
bool Win32Window::is_focused() const
{
    return GetForegroundWindow() == m_window;
}

Result<void> Win32Window::show()
{
    // SW_SHOW keeps the window's state: a hidden window that was minimised comes back minimised.
    ShowWindow(m_window, SW_SHOW);
    return success();
}

Result<void> Win32Window::hide()
{
    ShowWindow(m_window, SW_HIDE);
    return success();
}

Result<void> Win32Window::minimize()
{
    // Shows a hidden window too, minimised, and hands the foreground to the next window as the title bar does.
    ShowWindow(m_window, SW_MINIMIZE);
    return success();
}

Result<void> Win32Window::bring_to_front()
{
    bring_to_foreground(m_window);
    return success();
}

Result<void> Win32Window::toggle_maximize()
{
    ShowWindow(m_window, IsZoomed(m_window) ? SW_RESTORE : SW_MAXIMIZE);
    return success();
}

std::string Win32Window::title() const
{
    int length = GetWindowTextLengthW(m_window);
    if (length <= 0)
        return {};
    std::wstring text(size_t(length) + 1, L'\0');
    int copied = GetWindowTextW(m_window, text.data(), length + 1);
    text.resize(size_t(copied > 0 ? copied : 0));
    return to_utf8(text);
}

double Win32Window::scale_factor() const
{
    return scale_factor_for(dpi_for_window(m_window));
}

PhysicalSize Win32Window::inner_size() const
{
    RECT client {};
    if (!GetClientRect(m_window, &client))
        return {};
    return { uint32_t(client.right - client.left), uint32_t(client.bottom - client.top) };
}

} // namespace tk::win32
