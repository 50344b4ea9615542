#pragma once

#include "toolkit/plugin.h"

namespace talvoro {

// The host notification interface: is_permission_granted, request_permission and notify.
tk::Plugin notification_plugin();

} // namespace talvoro
