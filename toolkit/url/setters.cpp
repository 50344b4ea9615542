// The URL API's setters, https://url.spec.whatwg.org/#urlutils-members. They run the basic URL
// parser with a state override on this URL and, like the API, drop values that do not parse.
// A failing parse may have changed some parts already (a host before a bad port); the API keeps
// those changes too.

#include "percent_encoding.h"
#include "url.h"

#include <string>

namespace tk::url {

namespace {

void parse_into(URL& url, std::string_view input, State state_override)
{
    // The API ignores the result: on failure the setter simply does nothing more.
    (void)basic_parse(input, nullptr, url, state_override);
}

} // namespace

// https://url.spec.whatwg.org/#dom-url-href
BasicParseResult URL::set_href(std::string_view value)
{
    // 1. Let parsedURL be the result of running the basic URL parser on the given value.
    // 2. If parsedURL is failure, then throw a TypeError.
    auto parsed_url = parse(value);
    if (!parsed_url)
        return BasicParseResult::Failure;
    // 3. Set this's URL to parsedURL.
    *this = std::move(*parsed_url);
    return BasicParseResult::Ok;
}

// https://url.spec.whatwg.org/#dom-url-protocol
void URL::set_protocol(std::string_view value)
{
    // Basic URL parse the given value, followed by U+003A (:), with this's URL as url and scheme
    // start state as state override.
    std::string input(value);
    input += ':';
    parse_into(*this, input, State::SchemeStart);
}

// https://url.spec.whatwg.org/#dom-url-username
void URL::set_username(std::string_view value)
{
    // 1. If this's URL cannot have a username/password/port, then return.
    if (cannot_have_username_password_port())
        return;
    // 2. Set the username given this's URL and the given value
    //    (https://url.spec.whatwg.org/#set-the-username): set url's username to the result of
    //    running UTF-8 percent-encode on username using the userinfo percent-encode set.
    username = percent_encode(value, EncodeSet::Userinfo);
}

// https://url.spec.whatwg.org/#dom-url-password
void URL::set_password(std::string_view value)
{
    // 1. If this's URL cannot have a username/password/port, then return.
    if (cannot_have_username_password_port())
        return;
    // 2. Set the password given this's URL and the given value.
    password = percent_encode(value, EncodeSet::Userinfo);
}

// https://url.spec.whatwg.org/#dom-url-host
void URL::set_host(std::string_view value)
{
    // 1. If this's URL has an opaque path, then return.
    if (has_opaque_path)
        return;
    // 2. Basic URL parse the given value with this's URL as url and host state as state override.
    parse_into(*this, value, State::Host);
}

// https://url.spec.whatwg.org/#dom-url-hostname
void URL::set_hostname(std::string_view value)
{
    // 1. If this's URL has an opaque path, then return.
    if (has_opaque_path)
        return;
    // 2. Basic URL parse the given value with this's URL as url and hostname state as state override.
    parse_into(*this, value, State::Hostname);
}

// https://url.spec.whatwg.org/#dom-url-port
void URL::set_port(std::string_view value)
{
    // 1. If this's URL cannot have a username/password/port, then return.
    if (cannot_have_username_password_port())
        return;
    // 2. If the given value is the empty string, then set this's URL's port to null.
    if (value.empty()) {
        port.reset();
        return;
    }
    // 3. Otherwise, basic URL parse the given value with this's URL as url and port state as
    //    state override.
    parse_into(*this, value, State::Port);
}

// https://url.spec.whatwg.org/#dom-url-pathname
void URL::set_pathname(std::string_view value)
{
    // 1. If this's URL has an opaque path, then return.
    if (has_opaque_path)
        return;
    // 2. Empty this's URL's path.
    path.clear();
    // 3. Basic URL parse the given value with this's URL as url and path start state as state override.
    parse_into(*this, value, State::PathStart);
}

// https://url.spec.whatwg.org/#dom-url-search
void URL::set_search(std::string_view value)
{
    // 1. Let url be this's URL.
    // 2. If the given value is the empty string, then set url's query to null, empty this's
    //    query object's list, and return.
    if (value.empty()) {
        query.reset();
        return;
    }
    // 3. Let input be the given value with a single leading U+003F (?) removed, if any.
    if (value.front() == '?')
        value.remove_prefix(1);
    // 4. Set url's query to the empty string.
    query.emplace();
    // 5. Basic URL parse input with url as url and query state as state override.
    parse_into(*this, value, State::Query);
    // 6. Set this's query object's list to the result of parsing input.
    // NOTE: There is no query object here; see form_urlencoded.h for the parser.
}

// https://url.spec.whatwg.org/#dom-url-hash
void URL::set_hash(std::string_view value)
{
    // 1. If the given value is the empty string: set this's URL's fragment to null; return.
    if (value.empty()) {
        fragment.reset();
        return;
    }
    // 2. Let input be the given value with a single leading U+0023 (#) removed, if any.
    if (value.front() == '#')
        value.remove_prefix(1);
    // 3. Set this's URL's fragment to the empty string.
    fragment.emplace();
    // 4. Basic URL parse input with this's URL as url and fragment state as state override.
    parse_into(*this, value, State::Fragment);
}

} // namespace tk::url
