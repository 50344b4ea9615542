#pragma once

// Errors of the URL pattern matcher (https://urlpattern.spec.whatwg.org/).
//
// The standard throws a TypeError for every failure, whichever step fails, so one error type
// suffices: tk::Error, whose message names the step. Callers that need the three outcomes of a
// match keep them apart by type: an Error, an empty optional (no match) and a value (match).

#include "toolkit/result.h"

#include <string>
#include <string_view>

namespace tk::url::pattern {

using tk::Error;
template<typename T>
using Result = tk::Result<T>;

// Joins the pieces of a message by appending. (Appending also keeps clear of gcc 12's false
// -Wrestrict warning on `"literal" + std::string`, https://gcc.gnu.org/bugzilla/show_bug.cgi?id=105329.)
template<typename... Pieces>
std::string concat(const Pieces&... pieces)
{
    std::string out;
    (out.append(std::string_view(pieces)), ...);
    return out;
}

[[nodiscard]] inline Error pattern_error(std::string_view what)
{
    return Error { concat("Invalid URL pattern: ", what) };
}

[[nodiscard]] inline Error input_error(std::string_view what)
{
    return Error { concat("Invalid URL pattern input: ", what) };
}

} // namespace tk::url::pattern
