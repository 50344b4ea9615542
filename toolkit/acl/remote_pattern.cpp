#include "toolkit/acl/remote_pattern.h"

#include "toolkit/url/pattern/canonicalization.h"
#include "toolkit/url/pattern/constructor_string_parser.h"

#include <array>

namespace tk::acl {

namespace {

using url::pattern::CompiledComponent;
using url::pattern::DefaultRegexEngine;
using url::pattern::URLPattern;
using url::pattern::URLPatternInit;

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme, for the
// protocol string the constructor string parser has read so far.
Result<bool> protocol_matches_a_special_scheme(std::string_view protocol_string)
{
    // From https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag:
    // compile a component given protocol string, canonicalize a protocol, and default options.
    auto protocol_component = CompiledComponent<DefaultRegexEngine>::compile(
        protocol_string, url::pattern::canonicalize_a_protocol, url::pattern::default_options);
    if (!protocol_component)
        return protocol_component.error();
    // 1. Let special scheme list be a list populated with all of the special schemes.
    static constexpr std::array<std::string_view, 6> special_scheme_list { "ftp", "file", "http", "https", "ws",
        "wss" };
    // 2. For each scheme of special scheme list:
    for (std::string_view scheme : special_scheme_list) {
        // 1. Let test result be RegExpBuiltinExec(protocol component's regular expression, scheme).
        auto test_result = protocol_component->test(scheme);
        if (!test_result)
            return test_result.error();
        // 2. If test result is not null, then return true.
        if (*test_result)
            return true;
    }
    // 3. Return false.
    return false;
}

bool absent_or_empty(const std::optional<std::string>& component)
{
    return !component || component->empty();
}

} // namespace

Result<URLPatternInit> read_remote_pattern(std::string_view text)
{
    auto init = url::pattern::parse_a_constructor_string(text, protocol_matches_a_special_scheme);
    if (!init)
        return init.error();
    // The standard's URLPattern constructor would fail here too: a constructor string without a
    // scheme needs a base URL, and an address pattern has none.
    if (!init->protocol)
        return Error { "the remote page pattern \"" + std::string(text) + "\" names no scheme" };
    if (absent_or_empty(init->search))
        init->search = "*";
    if (absent_or_empty(init->hash))
        init->hash = "*";
    if (absent_or_empty(init->pathname) || *init->pathname == "/")
        init->pathname = "*";
    return init;
}

Result<RemotePattern> RemotePattern::compile(std::string_view text)
{
    auto init = read_remote_pattern(text);
    if (!init)
        return init.error();
    auto pattern = URLPattern::create(*init);
    if (!pattern)
        return Error { "the remote page pattern \"" + std::string(text) + "\": " + pattern.error().message };
    return RemotePattern(std::string(text), std::move(pattern.value()));
}

bool RemotePattern::matches(const url::URL& page) const
{
    auto matched = m_pattern.test(page);
    return matched && *matched;
}

} // namespace tk::acl
