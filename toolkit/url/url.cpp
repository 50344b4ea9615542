// URL records: serializers, origin and the URL API's getters.

#include "parser.h"
#include "url.h"

#include <string>

namespace tk::url {

bool is_special_scheme(std::string_view scheme)
{
    // https://url.spec.whatwg.org/#special-scheme: "ftp", "file", "http", "https", "ws", "wss".
    switch (scheme.size()) {
    case 2:
        return scheme == "ws";
    case 3:
        return scheme == "ftp" || scheme == "wss";
    case 4:
        return scheme == "http" || scheme == "file";
    case 5:
        return scheme == "https";
    default:
        return false;
    }
}

std::optional<uint16_t> default_port(std::string_view scheme)
{
    // https://url.spec.whatwg.org/#default-port
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// https://url.spec.whatwg.org/#is-special
bool URL::is_special() const
{
    return is_special_scheme(scheme);
}

// https://url.spec.whatwg.org/#include-credentials
bool URL::includes_credentials() const
{
    return !username.empty() || !password.empty();
}

// https://url.spec.whatwg.org/#cannot-have-a-username-password-port
bool URL::cannot_have_username_password_port() const
{
    // A URL cannot have a username/password/port if its host is null or the empty host, or its
    // scheme is "file".
    return !host || host->kind == Host::Kind::Empty || scheme == "file";
}

// https://url.spec.whatwg.org/#url-path-serializer
std::string URL::serialize_path() const
{
    // 1. If url has an opaque path, then return url's path.
    if (has_opaque_path)
        return path.empty() ? std::string {} : path[0];
    // 2. Let output be the empty string.
    // 3. For each segment of url's path: append U+002F (/) followed by segment to output.
    std::string output;
    for (const auto& segment : path) {
        output += '/';
        output += segment;
    }
    // 4. Return output.
    return output;
}

namespace {

// https://url.spec.whatwg.org/#concept-url-serializer
std::string serialize(const URL& url, bool exclude_fragment)
{
    // 1. Let output be url's scheme and U+003A (:) concatenated.
    std::string output;
    output.reserve(url.scheme.size() + 32);
    output += url.scheme;
    output += ':';
    // 2. If url's host is non-null:
    if (url.host) {
        // 1. Append "//" to output.
        output += "//";
        // 2. If url includes credentials, then: append url's username to output; if url's
        //    password is not the empty string, then append U+003A (:), followed by url's
        //    password, to output; append U+0040 (@) to output.
        if (url.includes_credentials()) {
            output += url.username;
            if (!url.password.empty()) {
                output += ':';
                output += url.password;
            }
            output += '@';
        }
        // 3. Append url's host, serialized, to output.
        output += url.host->serialize();
        // 4. If url's port is non-null, append U+003A (:) followed by url's port, serialized, to output.
        if (url.port) {
            output += ':';
            output += std::to_string(*url.port);
        }
    }
    // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
    //    than 1, and url's path[0] is the empty string, then append U+002F (/) followed by
    //    U+002E (.) to output.
    if (!url.host && !url.has_opaque_path && url.path.size() > 1 && url.path[0].empty())
        output += "/.";
    // 4. Append the result of URL path serializing url to output.
    output += url.serialize_path();
    // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
    if (url.query) {
        output += '?';
        output += *url.query;
    }
    // 6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
    //    followed by url's fragment, to output.
    if (!exclude_fragment && url.fragment) {
        output += '#';
        output += *url.fragment;
    }
    // 7. Return output.
    return output;
}

} // namespace

std::string URL::href() const
{
    return serialize(*this, false);
}
std::string URL::href_without_fragment() const
{
    return serialize(*this, true);
}

// https://url.spec.whatwg.org/#concept-url-origin
std::string URL::origin() const
{
    // "blob": the origin of the URL in its path when that is an http(s) URL, else opaque.
    // NOTE: There is no blob URL store here, so step 1 (the blob URL entry) never applies.
    if (scheme == "blob") {
        // 2. Let pathURL be the result of parsing the result of URL path serializing url.
        auto path_url = parse(serialize_path());
        // 3. If pathURL is failure, then return a new opaque origin.
        // 4. If pathURL's scheme is "http", "https", or "file", then return pathURL's origin.
        if (path_url && (path_url->scheme == "http" || path_url->scheme == "https" || path_url->scheme == "file"))
            return path_url->origin();
        // 5. Return a new opaque origin.
        return "null";
    }
    // "ftp", "http", "https", "ws", "wss": the tuple origin (url's scheme, url's host, url's
    // port, null), ASCII-serialized (https://html.spec.whatwg.org/#ascii-serialisation-of-an-origin).
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
        std::string output = scheme;
        output += "://";
        output += host ? host->serialize() : std::string {};
        if (port) {
            output += ':';
            output += std::to_string(*port);
        }
        return output;
    }
    // "file": left to the implementation; like browsers, an opaque origin. Otherwise: opaque.
    return "null";
}

// https://url.spec.whatwg.org/#dom-url-protocol
std::string URL::protocol() const
{
    return scheme + ":";
}

// https://url.spec.whatwg.org/#dom-url-host
std::string URL::host_string() const
{
    // 1. Let url be this's URL.
    // 2. If url's host is null, then return the empty string.
    if (!host)
        return {};
    // 3. If url's port is null, return url's host, serialized.
    // 4. Return url's host, serialized, followed by U+003A (:) and url's port, serialized.
    std::string output = host->serialize();
    if (port) {
        output += ':';
        output += std::to_string(*port);
    }
    return output;
}

// https://url.spec.whatwg.org/#dom-url-hostname
std::string URL::hostname() const
{
    return host ? host->serialize() : std::string {};
}

// https://url.spec.whatwg.org/#dom-url-port
std::string URL::port_string() const
{
    return port ? std::to_string(*port) : std::string {};
}

// https://url.spec.whatwg.org/#dom-url-pathname
std::string URL::pathname() const
{
    return serialize_path();
}

// https://url.spec.whatwg.org/#dom-url-search
std::string URL::search() const
{
    // 1. If this's URL's query is either null or the empty string, then return the empty string.
    // 2. Return U+003F (?), followed by this's URL's query.
    return query && !query->empty() ? "?" + *query : std::string {};
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string URL::hash() const
{
    // 1. If this's URL's fragment is either null or the empty string, then return the empty string.
    // 2. Return U+0023 (#), followed by this's URL's fragment.
    return fragment && !fragment->empty() ? "#" + *fragment : std::string {};
}

// https://url.spec.whatwg.org/#api-url-parser
std::optional<URL> parse(std::string_view input, const URL* base, ValidationHook hook, void* user)
{
    // 1. If base is non-null: let parsedBase be the result of running the basic URL parser on
    //    base; if parsedBase is failure, then return failure.
    // NOTE: base arrives as a parsed URL record already.
    // 2. Return the result of running the basic URL parser on url with parsedBase.
    URL url;
    if (basic_parse(input, base, url, std::nullopt, hook, user) == BasicParseResult::Failure)
        return std::nullopt;
    return url;
}

std::optional<URL> parse(std::string_view input, const URL* base)
{
    return parse(input, base, nullptr, nullptr);
}

} // namespace tk::url
