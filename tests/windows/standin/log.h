#pragma once

// The record of what the host did: one JSON object a line, each with "event", appended to the file that
// TALVORO_WEBVIEW2_STANDIN_LOG names (nothing is written when it is unset). Each line is written whole
// and at once, so a test can read the file while the program runs.

#include <nlohmann/json.hpp>

namespace standin {

void log_event(const char* event, nlohmann::json fields = nlohmann::json::object());

} // namespace standin
