#pragma once

#include "toolkit/plugin.h"

#include <vector>

namespace tk {

// The general host interfaces the toolkit offers on every platform: application information and the
// calling window. Everything else the access rules grant answers not-found.
std::vector<Plugin> builtin_plugins();

} // namespace tk
