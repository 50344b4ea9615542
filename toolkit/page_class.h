#pragma once

#include <cstdint>

namespace tk {

// Where a calling page comes from: the host's own pages under its internal address, or anywhere else.
enum class PageClass : uint8_t { Local, Remote };

} // namespace tk
