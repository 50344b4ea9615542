#pragma once

// The Retry-After header of an answer (RFC 9110, section 10.2.3): how long a server that is busy or not
// ready asks to be left alone, given as a number of seconds or as an HTTP date.

#include <chrono>
#include <optional>
#include <string_view>

namespace tk {

// The wait the value asks for, counted from `now`; zero for a date already past. Nothing for a value that
// is neither form (a server's mistake is no reason to wait).
[[nodiscard]] std::optional<std::chrono::milliseconds> parse_retry_after(
    std::string_view value, std::chrono::system_clock::time_point now);

} // namespace tk
