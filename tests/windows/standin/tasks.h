#pragma once

// Work the stand-in does later, on the message loop of the thread that created the environment, as the
// real runtime delivers its completions and events: never inside the host's own call.

#include <functional>

namespace standin {

// From any thread, once the message loop's thread has posted the first task.
void post_task(std::function<void()> task);
void run_after(unsigned milliseconds, std::function<void()> task);

} // namespace standin
