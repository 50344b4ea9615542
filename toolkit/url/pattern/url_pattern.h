#pragma once

// https://urlpattern.spec.whatwg.org/#urlpattern-class: a compiled URL pattern and its matching.
//
// Results keep the standard's three outcomes apart: an Error (the standard's TypeError), an
// empty optional or false (no match), and a value or true (a match).
//
// Strings are UTF-8; ill-formed UTF-8 is read as the standard reads a USVString, every
// ill-formed sequence standing for U+FFFD.

#include "component.h"
#include "default_regex_engine.h"
#include "pattern_error.h"
#include "std_regex_engine.h"
#include "url_components.h"
#include "url_pattern_init.h"
#include "url_pattern_result.h"

#include "toolkit/url/url.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tk::url::pattern {

template<RegexEngine E>
class BasicURLPattern {
public:
    // new URLPattern(input, baseURL, { ignoreCase }) with a constructor string.
    [[nodiscard]] static Result<BasicURLPattern> create(
        std::string_view input, std::optional<std::string_view> base_url = {}, IgnoreCase ignore_case = IgnoreCase::No);
    // new URLPattern(init, { ignoreCase }).
    [[nodiscard]] static Result<BasicURLPattern> create(
        const URLPatternInit& input, IgnoreCase ignore_case = IgnoreCase::No);
    // new URLPattern(init, baseURL, options), which the standard rejects: a base URL belongs in
    // init.base_url. Here for completeness; any base_url makes it an error.
    [[nodiscard]] static Result<BasicURLPattern> create(
        const URLPatternInit& input, std::optional<std::string_view> base_url, IgnoreCase ignore_case);

    // https://urlpattern.spec.whatwg.org/#dom-urlpattern-test
    // False when `input` (against `base_url`) does not parse as a URL, as the standard says.
    [[nodiscard]] Result<bool> test(std::string_view input, std::optional<std::string_view> base_url = {}) const;
    // Components absent from `input` are the empty string. Giving a base_url is an error.
    [[nodiscard]] Result<bool> test(const URLPatternInit& input, std::optional<std::string_view> base_url = {}) const;
    // For a URL parsed already. Needs no allocation when each component is a wildcard, fixed text
    // or fixed text and a wildcard, and the host is a domain.
    [[nodiscard]] Result<bool> test(const tk::url::URL& url) const;

    // https://urlpattern.spec.whatwg.org/#dom-urlpattern-exec
    [[nodiscard]] Result<std::optional<URLPatternResult>> exec(
        std::string_view input, std::optional<std::string_view> base_url = {}) const;
    [[nodiscard]] Result<std::optional<URLPatternResult>> exec(
        const URLPatternInit& input, std::optional<std::string_view> base_url = {}) const;
    [[nodiscard]] Result<std::optional<URLPatternResult>> exec(const tk::url::URL& url) const;

    // The compiled pattern strings of the components.
    const std::string& protocol() const { return component(Component::Protocol).pattern_string(); }
    const std::string& username() const { return component(Component::Username).pattern_string(); }
    const std::string& password() const { return component(Component::Password).pattern_string(); }
    const std::string& hostname() const { return component(Component::Hostname).pattern_string(); }
    const std::string& port() const { return component(Component::Port).pattern_string(); }
    const std::string& pathname() const { return component(Component::Pathname).pattern_string(); }
    const std::string& search() const { return component(Component::Search).pattern_string(); }
    const std::string& hash() const { return component(Component::Hash).pattern_string(); }

    // https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
    bool has_regexp_groups() const;

    const CompiledComponent<E>& component(Component which) const { return m_components[static_cast<int>(which)]; }

private:
    BasicURLPattern() = default;

    [[nodiscard]] static Result<BasicURLPattern> create_from_init(URLPatternInit init, IgnoreCase ignore_case);
    [[nodiscard]] Result<bool> test_values(const ComponentValuesView& values) const;
    [[nodiscard]] Result<std::optional<URLPatternResult>> exec_values(
        const ComponentValuesView& values, std::vector<URLPatternInput> inputs) const;

    std::array<CompiledComponent<E>, 8> m_components;
};

extern template class BasicURLPattern<StdRegexEngine>;
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
extern template class BasicURLPattern<Pcre2RegexEngine>;
#endif

using URLPattern = BasicURLPattern<DefaultRegexEngine>;

} // namespace tk::url::pattern
