#pragma once

// The host's end of the page-to-host transport on WebView2. A page posts the text "<id>\n<call>" with
// window.chrome.webview.postMessage; the host answers the same frame with "<id>\n<answer>", the answer
// being {"ok":true,"value":…} or {"ok":false,"error":…}. Who called is never read from the message: the
// engine reports each message's source address. Plain text handling, so it can be checked anywhere.

#include "toolkit/json.h"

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
[[nodiscard]] std::string answer_message(uint64_t id, bool ok, const Json& value_or_error);

// Whether a request address lies under the internal page address (a page of the host's own), compared
// exactly: "http://talvoro.localhost.example/" or "http://talvoro.localhost:81/" do not.
[[nodiscard]] bool is_internal_request(std::string_view request_url, std::string_view internal_page_address);

// Ordinary web and mail addresses leave for the user's default handler; anything else a page asks to
// open in a new window (file:, javascript:, custom schemes) is dropped.
[[nodiscard]] bool opens_in_browser(std::string_view url);

// The origin of a page address as the engine reports it; "null" when it does not parse.
[[nodiscard]] std::string origin_of(std::string_view url);

} // namespace tk::win32
