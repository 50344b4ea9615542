#pragma once

// The engine mode: instead of a scenario, a real headless Chromium behind a relay on the Linux side
// (tests/windows/engine/relay.mjs) does what the runtime does. TALVORO_WEBVIEW2_ENGINE names the relay as
// "127.0.0.1:PORT". The stand-in speaks JSON lines to it over loopback: ops out, replies and the engine's
// events back, delivered on the message loop of the thread that first connected (the host's UI thread),
// as the runtime delivers its completions and events.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace standin::engine {

// Whether TALVORO_WEBVIEW2_ENGINE is set: the scenario is then not used.
bool enabled();
// Connects once; false when the relay cannot be reached.
bool connect();

using Reply = std::function<void(const nlohmann::json& reply)>;
// One op; `on_reply` runs later on the message loop with the relay's answer ({"error": text} on failure).
void call(const std::string& op, nlohmann::json fields, Reply on_reply = {});
// Where the relay's events go (one handler), on the message loop.
void on_event(std::function<void(const nlohmann::json& event)> handler);

// The Linux path of a Windows path, through wine's own mapping; empty when there is none.
std::string unix_path(const wchar_t* windows_path);

} // namespace standin::engine
