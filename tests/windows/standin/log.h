#pragma once

// The record of what the host did: one JSON object a line, each with "event", appended to the file that
// TALVORO_WEBVIEW2_STANDIN_LOG names (nothing is written when it is unset). Each line is written whole
// and at once, so a test can read the file while the program runs.

#include <nlohmann/json.hpp>

namespace standin {

void log_event(const char* event, nlohmann::json fields = nlohmann::json::object());

// The text of document-start script `index`, beside the log as "<log>.script-<index>.js", so a test can
// see which parts reached the engine and in which order.
void keep_script(size_t index, const std::string& text);

} // namespace standin
