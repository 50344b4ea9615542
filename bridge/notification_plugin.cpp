#include "bridge/notification_plugin.h"

#include "bridge/scripts.h"
#include "toolkit/application.h"

namespace talvoro {

namespace {

// Takes the notification record out of the call's arguments: {options: {title, body, ...}}.
tk::Result<tk::DesktopNotification> notification_from(const tk::Json& args)
{
    auto options = args.find("options");
    if (options == args.end() || !options->is_object())
        return tk::Error { "invalid arguments: \"options\" must be an object" };
    tk::DesktopNotification notification;
    for (auto [member, target] :
        { std::pair { "title", &notification.title }, std::pair { "body", &notification.body } }) {
        auto value = options->find(member);
        if (value == options->end() || value->is_null())
            continue;
        if (!value->is_string())
            return tk::Error { std::string("invalid arguments: \"options.") + member + "\" must be a string" };
        *target = value->get<std::string>();
    }
    return notification;
}

} // namespace

tk::Plugin notification_plugin()
{
    tk::Plugin plugin;
    plugin.name = "notification";
    plugin.page_script = std::string(bridge::notification_api_js);
    // Permission is never asked of the user: the program exists to notify.
    plugin.operations["is_permission_granted"]
        = [](tk::Application&, const tk::CallContext&, const tk::Json&, tk::Reply reply) { reply.resolve(true); };
    plugin.operations["request_permission"]
        = [](tk::Application&, const tk::CallContext&, const tk::Json&, tk::Reply reply) { reply.resolve("granted"); };
    plugin.operations["notify"]
        = [](tk::Application& app, const tk::CallContext&, const tk::Json& args, tk::Reply reply) {
              auto notification = notification_from(args);
              if (!notification) {
                  reply.reject(notification.error().message);
                  return;
              }
              // The page is answered at once: only a refusal known before the desktop is asked reaches it; the
              // desktop shows the notification on its own time.
              auto shown = app.show_notification(std::move(notification.value()));
              if (!shown) {
                  reply.reject(shown.error().message);
                  return;
              }
              reply.resolve(nullptr);
          };
    return plugin;
}

} // namespace talvoro
