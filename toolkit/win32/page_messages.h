#pragma once

// The host's end of the page-to-host transport on WebView2. A page posts the text "<id>\n<call>" with
// window.chrome.webview.postMessage; the host answers the same frame with "<id>\n<answer>", the answer
// being {"ok":true,"value":…} or {"ok":false,"error":…}. Who called is never read from the message: the
// engine reports each message's source address. Plain text handling, so it can be checked anywhere.

#include "toolkit/json.h"
#include "toolkit/plugin.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tk::win32 {

struct CallEnvelope {
    uint64_t id = 0;
    std::string_view call;
};

// nullopt unless the text is a decimal id of at most 15 digits, a line feed, and the call.
[[nodiscard]] std::optional<CallEnvelope> parse_call_envelope(std::string_view text);

// The message that answers call `id`.
[[nodiscard]] std::string answer_message(uint64_t id, Outcome outcome, const Json& value_or_error);

} // namespace tk::win32
