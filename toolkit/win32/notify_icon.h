#pragma once

// The tray entry: a notification-area icon (Shell_NotifyIconW) with a hidden owner window that receives
// its mouse events, and the popup menu it opens.

#include "toolkit/result.h"
#include "toolkit/tray.h"

#include <windows.h>

#include <memory>

namespace tk {
class Application;
}

namespace tk::win32 {

class NotifyIcon final : public NativeTray {
public:
    static Result<std::unique_ptr<NativeTray>> create(Application& app, const TrayDesc& desc);
    // Takes the entry out of the notification area.
    ~NotifyIcon() override;
    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    // Windows always has a notification area; an Explorer restart only takes the icon away until it is added again.
    bool has_host() const override { return true; }

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    static constexpr const wchar_t* owner_class = L"TalvoroChatTrayOwner";
    // The owner's message for the icon's mouse events.
    static constexpr UINT callback_message = WM_APP + 1;

private:
    NotifyIcon(Application& app, const TrayDesc& desc, UINT id);

    [[nodiscard]] bool add();
    [[nodiscard]] bool add_again();
    // NIM_ADD or NIM_MODIFY with the entry's data; remembers whether the shell took it.
    [[nodiscard]] bool tell_shell(DWORD action);
    void remove();
    void open_menu();
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    Application& m_app;
    TrayDesc m_desc;
    UINT m_id;
    UINT m_taskbar_created;
    HWND m_owner = nullptr;
    HMENU m_menu = nullptr;
    bool m_added = false;
};

} // namespace tk::win32
