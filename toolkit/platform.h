#pragma once

#include "toolkit/backend.h"
#include "toolkit/builder.h"

#include <memory>

namespace tk {

// The backend of the desktop this executable is built for; each backend library defines it.
std::unique_ptr<Backend> make_platform_backend();

// Runs the built application on the desktop this executable is built for. The application code asks
// for this, never for a backend of its own.
inline RunOutcome run_on_desktop(Builder& builder, const Config& config)
{
    return builder.run(config, make_platform_backend());
}

} // namespace tk
