#pragma once

#include "toolkit/application.h"

namespace talvoro {

// The one set-up step: the main window on the dashboard, then the tray entry.
tk::Result<void> setup(tk::Application& app);

} // namespace talvoro
