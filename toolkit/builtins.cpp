/*
 * Builds the two plug-ins behind the general page API, one answering from the configuration and
 * one acting on a window. Each is a table from operation name to handler, and a handler answers
 * through the Reply it is given. Window handlers are wrapped by on_calling_window, which finds the
 * window first, so their bodies can take a live reference.
 */
#include "toolkit/builtins.h"

#include "toolkit/application.h"

#include <type_traits>

namespace tk {

namespace {

Plugin app_plugin()
{
    Plugin plugin;
    plugin.name = "app";
    plugin.operations["name"] = [](Application& app, const CallContext&, const Json&, Reply reply) {
        reply.resolve(app.config().package.name);
    };
    plugin.operations["version"] = [](Application& app, const CallContext&, const Json&, Reply reply) {
        reply.resolve(app.config().package.version.to_string());
    };
    plugin.operations["identifier"] = [](Application& app, const CallContext&, const Json&, Reply reply) {
        reply.resolve(app.config().identifier);
    };
    return plugin;
}

// A window operation acts on the window the call comes from; a page cannot name another one.
template<typename Body>
Operation on_calling_window(Body body)
{
    // The body is captured by value because the returned operation outlives this call. The window
    // is looked up by label on each call, since it may have closed after the page sent its
    // request.
    return [body](Application& app, const CallContext& context, const Json&, Reply reply) {
        Window* window = app.window(context.window_label);
        if (!window) {
            reply.reject("the calling window is gone");
            return;
        }
        // Chosen at compile time from the body's signature: "hide" also needs the application, the
        // others take just the window and the reply. The branch not taken is discarded, so a body
        // has to fit only one of the two forms.
        if constexpr (std::is_invocable_v<Body, Application&, Window&, Reply&>)
            body(app, *window, reply);
        else
            body(*window, reply);
    };
}

// Success carries no value, so the page receives null; a failure rejects with the error's message.
void answer(Reply& reply, const Result<void>& result)
{
    if (result)
        reply.resolve(nullptr);
    else
        reply.reject(result.error().message);
}

Plugin window_plugin()
{
    Plugin plugin;
    plugin.name = "window";
    auto& ops = plugin.operations;
    ops["show"] = on_calling_window([](Window& w, Reply& r) { answer(r, w.show()); });
    ops["hide"] = on_calling_window([](Application& app, Window& w, Reply& r) {
        // Only a tray entry a host shows can bring a hidden window back; without one the window is
        // minimised instead, so the task bar still has it.
        answer(r, app.tray_has_host() ? w.hide() : w.native().minimize());
    });
    ops["toggle_maximize"] = on_calling_window([](Window& w, Reply& r) { answer(r, w.native().toggle_maximize()); });
    ops["title"] = on_calling_window([](Window& w, Reply& r) { r.resolve(w.native().title()); });
    ops["scale_factor"] = on_calling_window([](Window& w, Reply& r) { r.resolve(w.native().scale_factor()); });
    // The size is in physical pixels; a page working in CSS pixels has to take the scale factor
    // into account.
    ops["inner_size"] = on_calling_window([](Window& w, Reply& r) {
        PhysicalSize size = w.native().inner_size();
        r.resolve(Json { { "width", size.width }, { "height", size.height } });
    });
    ops["is_visible"] = on_calling_window([](Window& w, Reply& r) { r.resolve(w.native().is_visible()); });
    ops["is_minimized"] = on_calling_window([](Window& w, Reply& r) { r.resolve(w.native().is_minimized()); });
    ops["is_focused"] = on_calling_window([](Window& w, Reply& r) { r.resolve(w.native().is_focused()); });
    ops["is_maximized"] = on_calling_window([](Window& w, Reply& r) { r.resolve(w.native().is_maximized()); });
    return plugin;
}

} // namespace

std::vector<Plugin> builtin_plugins()
{
    std::vector<Plugin> plugins;
    plugins.push_back(app_plugin());
    plugins.push_back(window_plugin());
    return plugins;
}

} // namespace tk
