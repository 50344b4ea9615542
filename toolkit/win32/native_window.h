#pragma once

// A top-level window whose whole client area is one web view.

#include "toolkit/backend.h"
#include "toolkit/crash_backoff.h"
#include "toolkit/win32/webview_host.h"
#include "toolkit/win32/window_icon.h"
#include "toolkit/window.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace tk::win32 {

class Win32Backend;

class Win32Window final : public NativeWindow {
public:
    static Result<std::unique_ptr<NativeWindow>> create(
        Win32Backend& backend, const WindowDesc& desc, const PageScripts& scripts);
    ~Win32Window() override;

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
    PhysicalSize inner_size() const override;

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    static constexpr const wchar_t* window_class = L"TalvoroChatWindow";
    // The parent's timer for a new web view after the engine's browser process is gone (WebViewHost's
    // reload timer is 1).
    static constexpr UINT_PTR recreate_timer = 2;
    static constexpr DWORD style = WS_OVERLAPPEDWINDOW;
    static constexpr DWORD ex_style = 0;

private:
    Win32Window(Win32Backend& backend, const WindowDesc& desc);

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    Result<void> create_native(const WindowDesc& desc);
    void apply_min_max(MINMAXINFO& limits) const;
    void schedule_recreation();
    void recreate_web_view();
    void destroyed();

    Win32Backend& m_backend;
    std::string m_label;
    std::optional<LogicalSize> m_min_inner_size;
    std::optional<LogicalSize> m_max_inner_size;
    HWND m_window = nullptr;
    std::unique_ptr<WindowIcon> m_icon;
    std::unique_ptr<WebViewHost> m_webview;
    // What every web view of this window is made from (the environment is added each time).
    WebViewHost::Options m_webview_options;
    CrashBackoff m_recreation_backoff;
    bool m_recreating = false;
    bool m_destroyed = false;
};

} // namespace tk::win32
