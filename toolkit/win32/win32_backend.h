#pragma once

#include "toolkit/backend.h"
#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/webview2.h"
#include "toolkit/win32/toast_notifier.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tk::win32 {

// Win32 + WebView2 on the main thread's message loop.
class Win32Backend final : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;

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

    Application& app() { return *m_app; }
    // The process's one WebView2 environment, made when the first window needs it. When the runtime is
    // missing, this shows the dialog that says so and fails.
    Result<com::ComPtr<com::ICoreWebView2Environment>> web_environment();
    // A new environment in place of one whose browser process is gone; no dialog, the caller tries again.
    Result<com::ComPtr<com::ICoreWebView2Environment>> renew_web_environment();

    static constexpr const wchar_t* task_window_class = L"TalvoroChatTasks";
    static constexpr UINT tasks_message = WM_APP + 1;

private:
    static LRESULT CALLBACK task_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void run_tasks();

    Application* m_app = nullptr;
    bool m_com_initialized = false;
    HWND m_task_window = nullptr;
    std::mutex m_tasks_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::atomic<bool> m_loop_gone { false };
    bool m_loop_running = false;
    bool m_stop_requested = false;
    com::ComPtr<com::ICoreWebView2Environment> m_environment;
    std::unique_ptr<ToastNotifier> m_notifier;
};

} // namespace tk::win32
