#include "canonicalization.h"

#include "toolkit/url/code_points.h"

#include <cassert>

namespace tk::url::pattern {

using tk::url::BasicParseResult;
using tk::url::State;
using tk::url::URL;

URL create_a_dummy_url()
{
    // 1. Let dummyInput be "https://dummy.invalid/".
    // 2. Return the result of running the basic URL parser on dummyInput.
    // NOTE: parsed once; every caller gets a copy, which is what parsing again would give.
    static const URL dummy = [] {
        auto url = tk::url::parse("https://dummy.invalid/");
        assert(url);
        return *url;
    }();
    return dummy;
}

Result<std::string> canonicalize_a_protocol(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let parseResult be the result of running the basic URL parser given value followed by
    //    "://dummy.invalid/".
    std::string input(value);
    input += "://dummy.invalid/";
    auto parse_result = tk::url::parse(input);
    // 3. If parseResult is failure, then throw a TypeError.
    if (!parse_result)
        return pattern_error(concat("\"", value, "\" is not a valid protocol"));
    // 4. Return parseResult's scheme.
    return std::move(parse_result->scheme);
}

Result<std::string> canonicalize_a_username(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. Set the username given dummyURL and value.
    dummy_url.set_username(value);
    // 4. Return dummyURL's username.
    return std::move(dummy_url.username);
}

Result<std::string> canonicalize_a_password(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. Set the password given dummyURL and value.
    dummy_url.set_password(value);
    // 4. Return dummyURL's password.
    return std::move(dummy_url.password);
}

Result<std::string> canonicalize_a_hostname(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. Let parseResult be the result of running the basic URL parser given value with dummyURL
    //    as url and hostname state as state override.
    auto parse_result = tk::url::basic_parse(value, nullptr, dummy_url, State::Hostname);
    // 4. If parseResult is failure, then throw a TypeError.
    if (parse_result == BasicParseResult::Failure)
        return pattern_error(concat("\"", value, "\" is not a valid hostname"));
    // 5. Return dummyURL's host, serialized, or empty string if it is null.
    if (!dummy_url.host)
        return std::string();
    return dummy_url.host->serialize();
}

Result<std::string> canonicalize_an_ipv6_hostname(std::string_view value)
{
    // 1. Let result be the empty string.
    std::string result;
    result.reserve(value.size());
    // 2. For each code point in value interpreted as a list of code points:
    for (char c : value) {
        auto code_point = static_cast<unsigned char>(c);
        // 1. If all of the following are true:
        //    - code point is not an ASCII hex digit;
        //    - code point is not U+005B ([);
        //    - code point is not U+005D (]); and
        //    - code point is not U+003A (:),
        //    then throw a TypeError.
        // (A byte of a non-ASCII code point is no hex digit either.)
        if (!tk::url::detail::is_ascii_hex_digit(code_point) && c != '[' && c != ']' && c != ':')
            return pattern_error(concat("\"", value, "\" is not a valid IPv6 hostname"));
        // 2. Append the result of running ASCII lowercase given code point to the end of result.
        result += tk::url::detail::ascii_lower(c);
    }
    // 3. Return result.
    return result;
}

Result<std::string> canonicalize_a_port(std::string_view port_value, std::optional<std::string_view> protocol_value)
{
    // 1. If portValue is the empty string, return portValue.
    if (port_value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. If protocolValue was given, then set dummyURL's scheme to protocolValue.
    if (protocol_value)
        dummy_url.scheme = *protocol_value;
    // 4. Otherwise, set dummyURL's scheme to the empty string.
    else
        dummy_url.scheme.clear();
    // 5. Let parseResult be the result of running basic URL parser given portValue with dummyURL
    //    as url and port state as state override.
    auto parse_result = tk::url::basic_parse(port_value, nullptr, dummy_url, State::Port);
    // 6. If parseResult is failure, then throw a TypeError.
    if (parse_result == BasicParseResult::Failure)
        return pattern_error(concat("\"", port_value, "\" is not a valid port"));
    // 7. Return dummyURL's port, serialized, or empty string if it is null.
    if (!dummy_url.port)
        return std::string();
    return std::to_string(*dummy_url.port);
}

Result<std::string> canonicalize_a_port(std::string_view port_value)
{
    return canonicalize_a_port(port_value, std::nullopt);
}

Result<std::string> canonicalize_a_pathname(std::string_view value)
{
    // 1. If value is the empty string, then return value.
    if (value.empty())
        return std::string();
    // 2. Let leading slash be true if the first code point in value is U+002F (/) and otherwise false.
    bool leading_slash = value.front() == '/';
    // 3. Let modified value be "/-" if leading slash is false and otherwise the empty string.
    std::string modified_value = leading_slash ? "" : "/-";
    // 4. Append value to the end of modified value.
    modified_value += value;
    // 5. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 6. Empty dummyURL's path.
    dummy_url.path.clear();
    dummy_url.has_opaque_path = false;
    // 7. Run basic URL parser given modified value with dummyURL as url and path start state as
    //    state override.
    // NOTE: path start state never fails on a URL with a special scheme, so the result is not
    // looked at, as the standard does not.
    (void)tk::url::basic_parse(modified_value, nullptr, dummy_url, State::PathStart);
    // 8. Let result be the result of URL path serializing dummyURL.
    std::string result = dummy_url.serialize_path();
    // 9. If leading slash is false, then set result to the code point substring from 2 to the end
    //    of the string within result.
    if (!leading_slash)
        result.erase(0, 2);
    // 10. Return result.
    return result;
}

Result<std::string> canonicalize_an_opaque_pathname(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. Set dummyURL's path to the empty string.
    dummy_url.path.assign(1, std::string());
    dummy_url.has_opaque_path = true;
    // 4. Let parseResult be the result of running URL parsing given value with dummyURL as url
    //    and opaque path state as state override.
    auto parse_result = tk::url::basic_parse(value, nullptr, dummy_url, State::OpaquePath);
    // 5. If parseResult is failure, then throw a TypeError.
    if (parse_result == BasicParseResult::Failure)
        return pattern_error(concat("\"", value, "\" is not a valid opaque pathname"));
    // 6. Return the result of URL path serializing dummyURL.
    return dummy_url.serialize_path();
}

Result<std::string> canonicalize_a_search(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. Set dummyURL's query to the empty string.
    dummy_url.query = std::string();
    // 4. Run basic URL parser given value with dummyURL as url and query state as state override.
    (void)tk::url::basic_parse(value, nullptr, dummy_url, State::Query);
    // 5. Return dummyURL's query.
    return dummy_url.query.value_or(std::string());
}

Result<std::string> canonicalize_a_hash(std::string_view value)
{
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be the result of creating a dummy URL.
    URL dummy_url = create_a_dummy_url();
    // 3. Set dummyURL's fragment to the empty string.
    dummy_url.fragment = std::string();
    // 4. Run basic URL parser given value with dummyURL as url and fragment state as state override.
    (void)tk::url::basic_parse(value, nullptr, dummy_url, State::Fragment);
    // 5. Return dummyURL's fragment.
    return dummy_url.fragment.value_or(std::string());
}

} // namespace tk::url::pattern
