/*
 * Collects plug-ins and a set-up step, then turns them into one application run. The order in
 * run() matters: the backend is assembled first, then each plug-in is initialised, and the set-up
 * step is handed to the application's loop last. Running consumes what was collected.
 */
#include "toolkit/builder.h"

#include "toolkit/builtins.h"

namespace tk {

Builder& Builder::plugin(Plugin plugin)
{
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupStep step)
{
    // A second call replaces the earlier step; steps do not add up.
    m_setup = std::move(step);
    return *this;
}

RunOutcome Builder::run(const Config& config, std::unique_ptr<Backend> backend)
{
    // The general interfaces come first, then the registered plug-ins in their order.
    std::vector<Plugin> plugins = builtin_plugins();
    for (Plugin& plugin : m_plugins)
        plugins.push_back(std::move(plugin));
    m_plugins.clear();

    // Taken before the move below, after which `backend` no longer leads to the object.
    Backend& native = *backend;
    Application app(config, std::move(backend), std::move(plugins));
    if (auto assembled = native.assemble(app); !assembled)
        return StartupFailure { StartupFailure::Stage::Assembly, assembled.error() };
    for (const Plugin& plugin : app.plugins()) {
        if (plugin.initialize)
            plugin.initialize(app);
    }

    SetupStep step = m_setup ? std::move(m_setup) : SetupStep([](Application&) { return success(); });
    auto result = app.run(step);
    if (!result)
        return StartupFailure { StartupFailure::Stage::Setup, result.error() };
    return result.value();
}

} // namespace tk
