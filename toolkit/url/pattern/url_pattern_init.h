#pragma once

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>

namespace tk::url::pattern {

// A URLPatternInit dictionary: a member that is not given is empty (std::nullopt), which is not
// the same as a member given as the empty string.
struct URLPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    bool operator==(const URLPatternInit&) const = default;
};

// The eight components, in the order the standard lists them.
enum class Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };

inline constexpr Component all_components[] = {
    Component::Protocol,
    Component::Username,
    Component::Password,
    Component::Hostname,
    Component::Port,
    Component::Pathname,
    Component::Search,
    Component::Hash,
};

constexpr const char* component_name(Component component)
{
    switch (component) {
    case Component::Protocol:
        return "protocol";
    case Component::Username:
        return "username";
    case Component::Password:
        return "password";
    case Component::Hostname:
        return "hostname";
    case Component::Port:
        return "port";
    case Component::Pathname:
        return "pathname";
    case Component::Search:
        return "search";
    case Component::Hash:
        return "hash";
    }
    return "";
}

// init[component], for a URLPatternInit or a const one.
template<typename Init>
requires std::same_as<std::remove_const_t<Init>, URLPatternInit>
auto& member(Init& init, Component component)
{
    switch (component) {
    case Component::Protocol:
        return init.protocol;
    case Component::Username:
        return init.username;
    case Component::Password:
        return init.password;
    case Component::Hostname:
        return init.hostname;
    case Component::Port:
        return init.port;
    case Component::Pathname:
        return init.pathname;
    case Component::Search:
        return init.search;
    case Component::Hash:
        break;
    }
    return init.hash;
}

} // namespace tk::url::pattern
