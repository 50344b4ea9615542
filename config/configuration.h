#pragma once

#include "toolkit/config.h"
#include "toolkit/result.h"

#include <string>

namespace talvoro {

// "https://" + hub host + "/dashboard-login/"
std::string dashboard_url();

// Builds the fixed configuration: identity, package information, page and security settings, the access
// rules, the embedded assets and the default window icon. The result lives until the process ends.
tk::Result<const tk::Config*> build_configuration();

} // namespace talvoro
