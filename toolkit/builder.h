#pragma once

// Collects the plug-ins and the one set-up step, then assembles the application and runs its loop.

#include "toolkit/application.h"

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace tk {

using SetupStep = std::function<Result<void>(Application&)>;

struct StartupFailure {
    enum class Stage { Assembly, Setup } stage;
    Error error;
};

// The loop's exit code, or why start-up failed.
using RunOutcome = std::variant<int, StartupFailure>;

class Builder {
public:
    Builder& plugin(Plugin plugin);
    Builder& setup(SetupStep step);

    // Assembles the application object and runs the event loop on this thread until an exit request is
    // carried out. Returns only then, or when assembly or the set-up step fails.
    RunOutcome run(const Config& config, std::unique_ptr<Backend> backend);

private:
    std::vector<Plugin> m_plugins;
    SetupStep m_setup;
};

} // namespace tk
