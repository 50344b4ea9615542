/*
 * Reads a URL record's components for matching, either as eight owned strings or piecemeal without
 * building them. The owned array is filled first and then viewed; the host and port readers fall
 * back on storage lent by the caller, and the path can be compared in place. Absent parts read as
 * empty strings.
 */
#include "url_components.h"

#include "component.h"

#include <charconv>

namespace tk::url::pattern {

ComponentValues component_values(const tk::url::URL& url)
{
    ComponentValues values;
    values[static_cast<int>(Component::Protocol)] = url.scheme;
    values[static_cast<int>(Component::Username)] = url.username;
    values[static_cast<int>(Component::Password)] = url.password;
    values[static_cast<int>(Component::Hostname)] = url.host ? url.host->serialize() : std::string();
    values[static_cast<int>(Component::Port)] = url.port ? std::to_string(*url.port) : std::string();
    values[static_cast<int>(Component::Pathname)] = url.serialize_path();
    values[static_cast<int>(Component::Search)] = url.query.value_or(std::string());
    values[static_cast<int>(Component::Hash)] = url.fragment.value_or(std::string());
    return values;
}

// The views point into values, which must stay alive and unmodified while they are used.
ComponentValuesView view_of(const ComponentValues& values)
{
    ComponentValuesView view;
    for (std::size_t i = 0; i < values.size(); ++i)
        view[i] = values[i];
    return view;
}

std::string_view hostname_view(const tk::url::URL& url, std::string& storage)
{
    if (!url.host)
        return {};
    switch (url.host->kind) {
    case tk::url::Host::Kind::Domain:
    case tk::url::Host::Kind::Opaque:
        return url.host->domain_or_opaque;
    case tk::url::Host::Kind::Empty:
        return {};
    case tk::url::Host::Kind::IPv4:
    case tk::url::Host::Kind::IPv6:
        break;
    }
    // An address has no stored text to point at, so the result lives in the caller's storage and
    // is valid only as long as that string is unchanged.
    storage = url.host->serialize();
    return storage;
}

std::string_view port_view(const tk::url::URL& url, std::array<char, 8>& buffer)
{
    if (!url.port)
        return {};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *url.port);
    (void)error; // five digits always fit
    // The length comes from the end pointer, as to_chars writes no terminator: 8080 gives a view
    // of four characters.
    return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

bool serialized_path_matches(const tk::url::URL& url, std::string_view text, Whole whole, IgnoreCase ignore_case)
{
    // https://url.spec.whatwg.org/#url-path-serializer
    // 1. If url has an opaque path, then return url's path.
    if (url.has_opaque_path) {
        // An opaque path is a single string in the first element, compared without a leading
        // slash.
        std::string_view path = url.path.empty() ? std::string_view() : std::string_view(url.path[0]);
        return whole == Whole::Yes ? ascii_equal(path, text, ignore_case) : ascii_starts_with(path, text, ignore_case);
    }
    // 2. Let output be the empty string.
    // 3. For each segment of url's path: append U+002F (/) followed by segment to output.
    // Here `text` is consumed piece by piece instead of building output.
    std::string_view rest = text;
    // Compares the overlap of piece and rest, then drops it from rest. For segments foo and bar
    // with text /fo, the slash leaves fo, which matches the start of foo and empties rest; later
    // pieces then compare zero bytes and pass.
    auto consume = [&](std::string_view piece) {
        std::size_t n = std::min(piece.size(), rest.size());
        if (!ascii_equal(piece.substr(0, n), rest.substr(0, n), ignore_case))
            return false;
        // A whole match fails once a piece outruns the text, which also rejects leftover segments
        // after rest is empty.
        if (whole == Whole::Yes && piece.size() > rest.size())
            return false;
        rest.remove_prefix(n);
        return true;
    };
    for (const std::string& segment : url.path) {
        if (!consume("/") || !consume(segment))
            return false;
    }
    // 4. Return output.
    return rest.empty();
}

} // namespace tk::url::pattern
