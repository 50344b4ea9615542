// Talvoro Chat: the hub's dashboard in a window of its own, with desktop notifications for new messages
// and an entry in the notification area.

#include "bridge/notification_plugin.h"
#include "config/configuration.h"
#include "shell/setup.h"
#include "toolkit/builder.h"
#include "toolkit/platform.h"
#include "toolkit/thread.h"

#include <cstdio>
#include <optional>

namespace {

constexpr int startup_failure_code = 101;

int fail(const char* prefix, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", prefix, why.c_str());
    return startup_failure_code;
}

} // namespace

// Command-line arguments are ignored on purpose: the program takes none, and the toolkit never sees them.
int main()
{
    tk::Builder builder;
    builder.plugin(talvoro::notification_plugin());
    builder.setup(talvoro::setup);

    std::optional<tk::Result<const tk::Config*>> configuration;
    auto thread
        = tk::run_on_thread_with_stack(8 * 1024 * 1024, [&] { configuration.emplace(talvoro::build_configuration()); });
    if (!thread)
        return fail("unable to create thread with 8MiB stack", thread.error().message);
    if (!configuration || !*configuration)
        return fail(
            "failed to build the fixed configuration", configuration ? configuration->error().message : "no result");

    auto outcome = tk::run_on_desktop(builder, *configuration->value());
    if (auto* failure = std::get_if<tk::StartupFailure>(&outcome)) {
        if (failure->stage == tk::StartupFailure::Stage::Assembly)
            return fail("errore durante l'avvio di Talvoro Chat", failure->error.message);
        return fail("Failed to setup app", failure->error.message);
    }
    return std::get<int>(outcome);
}
