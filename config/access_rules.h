#pragma once

// The program's one access rule set: hub pages and the local start page in the window `main` may
// call the granted operations; everything else is refused.

#include "toolkit/acl/rule_set.h"
#include "toolkit/result.h"

#include <span>
#include <string_view>

namespace talvoro {

// The label of the only window, and the one window label pattern.
inline constexpr std::string_view main_window_label_pattern = "main";

// Every operation of the notification interface. The host implements the first three; the others
// are granted all the same and answer not-found once admitted.
inline constexpr std::string_view notification_operations[] = {
    "notification.is_permission_granted",
    "notification.request_permission",
    "notification.notify",
    "notification.batch_show",
    "notification.cancel",
    "notification.check_permissions",
    "notification.create_channel",
    "notification.delete_channel",
    "notification.list_channels",
    "notification.list_active",
    "notification.list_pending",
    "notification.permission_state",
    "notification.register_action_types",
    "notification.register_listener",
    "notification.remove_active",
    "notification.show",
};

// The three the notification bridge script uses, granted again by name.
inline constexpr std::string_view bridge_operations[] = {
    "notification.is_permission_granted",
    "notification.request_permission",
    "notification.notify",
};

// The general host interfaces. The toolkit offers a few of them (application information and the
// calling window); the others are granted and answer not-found once admitted.
inline constexpr std::string_view app_operations[] = {
    "app.name",
    "app.version",
    "app.identifier",
    "app.bundle_type",
    "app.platform_version",
    "app.supports_multiple_windows",
    "app.register_listener",
    "app.remove_listener",
};

inline constexpr std::string_view event_operations[] = {
    "event.emit",
    "event.emit_to",
    "event.listen",
    "event.unlisten",
};

inline constexpr std::string_view image_operations[] = {
    "image.new",
    "image.from_bytes",
    "image.from_path",
    "image.rgba",
    "image.size",
};

inline constexpr std::string_view menu_operations[] = {
    "menu.new",
    "menu.create_default",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.get",
    "menu.items",
    "menu.popup",
    "menu.text",
    "menu.set_text",
    "menu.set_accelerator",
    "menu.set_icon",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.set_as_macos_windows_menu",
    "menu.set_as_macos_help_menu",
};

inline constexpr std::string_view path_operations[] = {
    "path.basename",
    "path.dirname",
    "path.extname",
    "path.is_absolute",
    "path.join",
    "path.normalize",
    "path.resolve",
    "path.resolve_directory",
};

inline constexpr std::string_view resources_operations[] = {
    "resources.close",
};

inline constexpr std::string_view tray_operations[] = {
    "tray.new",
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_icon_as_template",
    "tray.set_icon_with_as_template",
    "tray.set_menu",
    "tray.set_show_menu_on_left_click",
    "tray.set_temp_dir_path",
    "tray.set_title",
    "tray.set_tooltip",
    "tray.set_visible",
};

inline constexpr std::string_view webview_operations[] = {
    "webview.all_webviews",
    "webview.position",
    "webview.size",
    "webview.toggle_devtools",
};

inline constexpr std::string_view window_operations[] = {
    "window.show",
    "window.hide",
    "window.toggle_maximize",
    "window.title",
    "window.theme",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.current_monitor",
    "window.primary_monitor",
    "window.all_monitors",
    "window.monitor_from_point",
    "window.cursor_position",
    "window.all_windows",
    "window.activity_name",
    "window.scene_identifier",
    "window.is_always_on_top",
    "window.is_closable",
    "window.is_decorated",
    "window.is_enabled",
    "window.is_focused",
    "window.is_fullscreen",
    "window.is_maximizable",
    "window.is_maximized",
    "window.is_minimizable",
    "window.is_minimized",
    "window.is_resizable",
    "window.is_visible",
};

// Showing and hiding the window, granted again by name.
inline constexpr std::string_view window_visibility_operations[] = {
    "window.show",
    "window.hide",
};

// The groups in the order they are granted.
inline constexpr std::span<const std::string_view> granted_operation_groups[] = {
    notification_operations,
    bridge_operations,
    app_operations,
    event_operations,
    image_operations,
    menu_operations,
    path_operations,
    resources_operations,
    tray_operations,
    webview_operations,
    window_operations,
    window_visibility_operations,
};

// "https://" + hub host + "/*": the hub origin with any path, query and fragment.
std::string_view hub_page_pattern();

// Compiles the rule set once; later calls answer the same one. A pattern that does not compile
// is a configuration failure.
[[nodiscard]] tk::Result<const tk::acl::RuleSet*> build_access_rules();

} // namespace talvoro
