#pragma once

#include "toolkit/backend.h"

#include <memory>

namespace tk {

// The backend of the desktop this executable is built for; each backend library defines it.
std::unique_ptr<Backend> make_platform_backend();

} // namespace tk
