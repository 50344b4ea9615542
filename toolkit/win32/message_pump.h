#pragma once

#include <functional>

namespace tk::win32 {

enum class PumpOutcome { Done, Quit };

// Runs this thread's messages until `done` holds: how a step that the engine completes asynchronously
// (through messages to this thread) is waited for. A quit message ends the wait early and is posted again,
// so the main loop still sees it.
PumpOutcome pump_messages_until(const std::function<bool()>& done);

} // namespace tk::win32
