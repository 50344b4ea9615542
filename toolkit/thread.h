#pragma once

#include "toolkit/result.h"

#include <cstddef>
#include <functional>

namespace tk {

// Runs work on a new thread with the given stack size and waits for it. The error is the system's, when
// the thread cannot be started.
Result<void> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> work);

} // namespace tk
