#pragma once

// The one road of every page-to-host call: decode, classify the page, check the access rules, dispatch,
// answer. Refusal and not-found texts are made here and nowhere else.

#include "toolkit/plugin.h"
#include "toolkit/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

class Application;

// Limits on what a page may send in one call; larger or deeper messages are refused before parsing.
inline constexpr size_t max_call_message_bytes = 4 * 1024 * 1024;
inline constexpr size_t max_call_nesting_depth = 64;

std::string refusal_text(std::string_view call_name);
std::string not_found_text(std::string_view operation_name);

struct DecodedCall {
    std::string name;
    Json args;
};

// Decodes one call message {"cmd": name, "args": {...}}; a failure carries the text the page gets back.
Result<DecodedCall> decode_call(std::string_view message);

// The application's router: backends hand it every page call they receive.
class Router {
public:
    explicit Router(Application& app)
        : m_app(app)
    {
    }

    // One call from a page. frame_url is the calling frame's own address as the engine reports it; the
    // labels are the backend's own bookkeeping.
    void route(std::string_view window_label, std::string_view webview_label, std::string_view frame_url,
        std::string_view message, Reply reply);

private:
    Application& m_app;
};

} // namespace tk
