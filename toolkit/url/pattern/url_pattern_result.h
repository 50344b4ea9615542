#pragma once

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult

#include "url_pattern_init.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#typedefdef-urlpatterninput
using URLPatternInput = std::variant<std::string, URLPatternInit>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct URLPatternComponentResult {
    std::string input;
    // Group name → value, in the order of the pattern's groups; nullopt is ECMAScript's undefined
    // (an optional group that did not match).
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;

    bool operator==(const URLPatternComponentResult&) const = default;
};

struct URLPatternResult {
    std::vector<URLPatternInput> inputs;
    URLPatternComponentResult protocol;
    URLPatternComponentResult username;
    URLPatternComponentResult password;
    URLPatternComponentResult hostname;
    URLPatternComponentResult port;
    URLPatternComponentResult pathname;
    URLPatternComponentResult search;
    URLPatternComponentResult hash;

    const URLPatternComponentResult& operator[](Component component) const
    {
        switch (component) {
        case Component::Protocol: return protocol;
        case Component::Username: return username;
        case Component::Password: return password;
        case Component::Hostname: return hostname;
        case Component::Port: return port;
        case Component::Pathname: return pathname;
        case Component::Search: return search;
        case Component::Hash: break;
        }
        return hash;
    }
    URLPatternComponentResult& operator[](Component component)
    {
        return const_cast<URLPatternComponentResult&>(std::as_const(*this)[component]);
    }
};

} // namespace tk::url::pattern
