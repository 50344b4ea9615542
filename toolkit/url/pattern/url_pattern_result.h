/*
 * Plain value types for the outcome of a URL pattern match: the inputs, plus an input string and
 * group values for each of the eight URL components. The components are separate named fields, but
 * operator[] also reaches them by Component, so a loop over all_components can fill or read them.
 * Both overloads pass through one static helper, which keeps the mapping in a single place.
 */
#pragma once

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult

#include "url_pattern_init.h"

#include <optional>
#include <string>
#include <type_traits>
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

    // The reference points into this object, so it must not outlive the result.
    const URLPatternComponentResult& operator[](Component component) const { return of(*this, component); }
    URLPatternComponentResult& operator[](Component component) { return of(*this, component); }

private:
    // Carries the constness of Self over to the returned reference: const URLPatternResult gives
    // const URLPatternComponentResult, so a const result cannot be modified through operator[].
    template<typename Self>
    using ComponentOf
        = std::conditional_t<std::is_const_v<Self>, const URLPatternComponentResult, URLPatternComponentResult>;

    template<typename Self>
    static ComponentOf<Self>& of(Self& self, Component component)
    {
        switch (component) {
        case Component::Protocol:
            return self.protocol;
        case Component::Username:
            return self.username;
        case Component::Password:
            return self.password;
        case Component::Hostname:
            return self.hostname;
        case Component::Port:
            return self.port;
        case Component::Pathname:
            return self.pathname;
        case Component::Search:
            return self.search;
        case Component::Hash:
            break;
        }
        // Hash leaves the switch to return here, so every path returns a reference; a value
        // outside the enumerators would also yield hash.
        return self.hash;
    }
};

} // namespace tk::url::pattern
