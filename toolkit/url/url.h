#pragma once

// The URL Standard (https://url.spec.whatwg.org/): URL records, the basic URL parser, the host
// parser, the serializers and the URL API's getters and setters.
//
// Strings are UTF-8. Input that is not valid UTF-8 is read as the standard reads a scalar value
// string: every ill-formed sequence stands for one U+FFFD.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk::url {

// https://url.spec.whatwg.org/#concept-host: "A host is a domain, an IP address, an opaque host,
// or an empty host."
struct Host {
    enum class Kind { Domain, IPv4, IPv6, Opaque, Empty };

    Kind kind = Kind::Empty;
    std::string domain_or_opaque; // Domain (ASCII, lower case) or Opaque (percent-encoded)
    uint32_t ipv4 = 0; // Kind::IPv4
    std::array<uint16_t, 8> ipv6 {}; // Kind::IPv6

    // https://url.spec.whatwg.org/#concept-host-serializer (IPv6 in brackets)
    std::string serialize() const;

    bool operator==(const Host&) const = default;
};

// https://url.spec.whatwg.org/#scheme-start-state and the states after it.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

enum class BasicParseResult { Ok, Failure };

// Receives every validation error by its name in the standard ("invalid-credentials",
// "host-missing", ...). Validation errors never change the result.
using ValidationHook = void (*)(std::string_view what, void* user);

// https://url.spec.whatwg.org/#concept-url
struct URL {
    std::string scheme; // ASCII, lower case, without ':'
    std::string username; // percent-encoded
    std::string password; // percent-encoded
    std::optional<Host> host;
    std::optional<uint16_t> port; // never the scheme's default port
    // A list of percent-encoded segments, or, when has_opaque_path, the opaque path in path[0].
    std::vector<std::string> path;
    bool has_opaque_path = false;
    std::optional<std::string> query; // percent-encoded, without '?'
    std::optional<std::string> fragment; // percent-encoded, without '#'

    bool is_special() const;
    bool includes_credentials() const;
    // https://url.spec.whatwg.org/#cannot-have-a-username-password-port
    bool cannot_have_username_password_port() const;

    // https://url.spec.whatwg.org/#concept-url-serializer
    std::string href() const;
    // The same without the fragment ("exclude fragment" set).
    std::string href_without_fragment() const;
    // https://url.spec.whatwg.org/#url-path-serializer
    std::string serialize_path() const;
    // https://url.spec.whatwg.org/#concept-url-origin, ASCII-serialized; "null" for an opaque origin.
    std::string origin() const;

    // Getters of the URL API (https://url.spec.whatwg.org/#api).
    std::string protocol() const; // scheme + ":"
    std::string host_string() const;
    std::string hostname() const;
    std::string port_string() const;
    std::string pathname() const;
    std::string search() const; // "" or "?" + query
    std::string hash() const; // "" or "#" + fragment

    // Setters of the URL API. Like the API, they ignore values that do not parse.
    // The href setter is the one that can fail; on failure the URL is unchanged.
    [[nodiscard]] BasicParseResult set_href(std::string_view);
    void set_protocol(std::string_view);
    void set_username(std::string_view);
    void set_password(std::string_view);
    void set_host(std::string_view);
    void set_hostname(std::string_view);
    void set_port(std::string_view);
    void set_pathname(std::string_view);
    void set_search(std::string_view);
    void set_hash(std::string_view);

    bool operator==(const URL&) const = default;
};

// https://url.spec.whatwg.org/#api-url-parser: nullopt on failure.
[[nodiscard]] std::optional<URL> parse(std::string_view input, const URL* base = nullptr);
[[nodiscard]] std::optional<URL> parse(std::string_view input, const URL* base, ValidationHook hook, void* user);

// https://url.spec.whatwg.org/#concept-basic-url-parser. With a state override, `url` is changed
// in place as the setters need; without one, `url` should be a fresh URL record.
[[nodiscard]] BasicParseResult basic_parse(std::string_view input, const URL* base, URL& url,
    std::optional<State> state_override, ValidationHook hook = nullptr, void* user = nullptr);

// https://url.spec.whatwg.org/#concept-host-parser ("isOpaque": the URL's scheme is not special).
enum class IsOpaque : bool { No, Yes };
[[nodiscard]] std::optional<Host> parse_host(std::string_view input, IsOpaque is_opaque);
[[nodiscard]] std::optional<Host> parse_host(
    std::string_view input, IsOpaque is_opaque, ValidationHook hook, void* user);

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme);
// https://url.spec.whatwg.org/#default-port
std::optional<uint16_t> default_port(std::string_view scheme);

// https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded };

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding with UTF-8 as the encoding.
// "spaceAsPlus": U+0020 becomes "+" (the application/x-www-form-urlencoded serializer).
enum class SpaceAsPlus : bool { No, Yes };
std::string percent_encode(std::string_view utf8, EncodeSet set, SpaceAsPlus space_as_plus = SpaceAsPlus::No);
// https://url.spec.whatwg.org/#percent-decode (bytes in, bytes out).
std::string percent_decode(std::string_view input);

} // namespace tk::url
