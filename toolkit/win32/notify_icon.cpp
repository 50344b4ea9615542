#include "toolkit/win32/notify_icon.h"

#include "toolkit/application.h"
#include "toolkit/win32/menu_text.h"
#include "toolkit/win32/system_info.h"
#include "toolkit/win32/text.h"

#include <shellapi.h>

namespace tk::win32 {

namespace {

// Each entry of the process gets an icon id of its own.
UINT next_icon_id = 1;

Result<void> register_owner_class()
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = NotifyIcon::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = NotifyIcon::owner_class;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Error { "the tray entry's window class could not be registered: " + error_text(long(GetLastError())) };
    return success();
}

// Item ids are the 1-based positions in the menu; 0 is what TrackPopupMenu returns for no choice.
HMENU build_menu(const Menu& menu)
{
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return nullptr;
    for (size_t index = 0; index < menu.items.size(); ++index) {
        const MenuItem& item = menu.items[index];
        UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
        std::wstring text = to_wide(menu_item_text(item.text, item.accelerator));
        if (!AppendMenuW(popup, flags, UINT_PTR(index + 1), text.c_str())) {
            DestroyMenu(popup);
            return nullptr;
        }
    }
    return popup;
}

} // namespace

NotifyIcon::NotifyIcon(Application& app, const TrayDesc& desc, UINT id)
    : m_app(app)
    , m_desc(desc)
    , m_id(id)
    // Broadcast to top-level windows when the taskbar is (re)created, e.g. after Explorer restarted.
    , m_taskbar_created(RegisterWindowMessageW(L"TaskbarCreated"))
{
}

Result<std::unique_ptr<NativeTray>> NotifyIcon::create(Application& app, const TrayDesc& desc)
{
    TK_TRY(register_owner_class());
    std::unique_ptr<NotifyIcon> self(new NotifyIcon(app, desc, next_icon_id++));
    // A hidden top-level window (message-only windows miss the TaskbarCreated broadcast), kept out of the
    // taskbar and the task switcher.
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, owner_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
        GetModuleHandleW(nullptr), self.get());
    self->m_owner = owner; // also null when creation failed after WM_NCCREATE
    if (!self->m_owner)
        return Error { "the tray entry's window could not be created: " + error_text(long(GetLastError())) };
    if (desc.menu) {
        self->m_menu = build_menu(*desc.menu);
        if (!self->m_menu)
            return Error { "the tray menu could not be created: " + error_text(long(GetLastError())) };
    }
    if (!self->add())
        return Error { "the tray entry could not be added to the notification area" };
    return std::unique_ptr<NativeTray>(std::move(self));
}

NotifyIcon::~NotifyIcon()
{
    remove();
    if (m_owner) {
        SetWindowLongPtrW(m_owner, GWLP_USERDATA, 0);
        DestroyWindow(m_owner);
    }
    if (m_menu)
        DestroyMenu(m_menu);
}

bool NotifyIcon::add()
{
    return tell_shell(NIM_ADD);
}

bool NotifyIcon::add_again()
{
    // A taskbar that kept the entry (the broadcast also follows a change of the display's DPI) refuses
    // to add it twice; then the entry is brought up to date instead.
    return add() || tell_shell(NIM_MODIFY);
}

bool NotifyIcon::tell_shell(DWORD action)
{
    // No image, no tooltip: only the callback message. The shell draws an empty slot for it.
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof(data);
    data.hWnd = m_owner;
    data.uID = m_id;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = callback_message;
    m_added = Shell_NotifyIconW(action, &data);
    return m_added;
}

void NotifyIcon::remove()
{
    // Always, whatever the last add or modify said: a shell that took the entry without saying so
    // would otherwise keep a dead icon after the program ended.
    if (!m_owner)
        return;
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof(data);
    data.hWnd = m_owner;
    data.uID = m_id;
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_added = false;
}

void NotifyIcon::open_menu()
{
    if (!m_menu)
        return;
    POINT cursor {};
    if (!GetCursorPos(&cursor))
        return;
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(m_owner);
    UINT chosen
        = UINT(TrackPopupMenu(m_menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON,
            cursor.x, cursor.y, 0, m_owner, nullptr));
    // Lets the owner's queue move on, so the next click opens the menu again at once.
    PostMessageW(m_owner, WM_NULL, 0, 0);
    if (chosen == 0 || !m_desc.menu || chosen > m_desc.menu->items.size())
        return;
    const MenuItem& item = m_desc.menu->items[chosen - 1];
    if (item.enabled)
        m_app.dispatch_menu_event(item.id);
}

LRESULT CALLBACK NotifyIcon::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<NotifyIcon*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->m_owner = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<NotifyIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT NotifyIcon::handle(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == callback_message) {
        // Without NIM_SETVERSION the low word is the mouse message itself.
        UINT event = LOWORD(lparam);
        if (event == WM_RBUTTONUP || (event == WM_LBUTTONUP && m_desc.menu_on_left_click == MenuOnLeftClick::Yes))
            open_menu();
        return 0;
    }
    if (m_taskbar_created != 0 && message == m_taskbar_created) {
        // A new taskbar has none of the old icons.
        (void)add_again(); // if the shell refuses now, the next TaskbarCreated tries again
        return 0;
    }
    return DefWindowProcW(m_owner, message, wparam, lparam);
}

} // namespace tk::win32
