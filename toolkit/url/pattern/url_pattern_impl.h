#pragma once

// The definitions of BasicURLPattern's members. url_pattern.cpp instantiates them for the engines
// of the build; include this only to use another engine.

#include "canonicalization.h"
#include "constructor_string_parser.h"
#include "init_processing.h"
#include "url_pattern.h"

#include "toolkit/url/code_points.h"

#include <algorithm>

namespace tk::url::pattern {

namespace detail {

// A USVString: ill-formed UTF-8 sequences become U+FFFD.
inline std::string scalar_value_string(std::string_view input)
{
    if (tk::url::detail::is_valid_utf8(input))
        return std::string(input);
    return tk::url::detail::utf8_sanitize(input);
}

inline URLPatternInit scalar_value_init(const URLPatternInit& init)
{
    URLPatternInit result;
    for (Component component : all_components) {
        if (const auto& value = member(init, component))
            member(result, component) = scalar_value_string(*value);
    }
    if (init.base_url)
        result.base_url = scalar_value_string(*init.base_url);
    return result;
}

inline constexpr std::string_view special_schemes[] = { "ftp", "file", "http", "https", "ws", "wss" };

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
template<RegexEngine E>
Result<bool> protocol_component_matches_a_special_scheme(const CompiledComponent<E>& protocol_component)
{
    // 1. Let special scheme list be a list populated with all of the special schemes.
    // 2. For each scheme of special scheme list:
    for (std::string_view scheme : special_schemes) {
        // 1. Let test result be RegExpBuiltinExec(protocol component's regular expression, scheme).
        TK_TRY_ASSIGN(test_result, protocol_component.test(scheme));
        // 2. If test result is not null, then return true.
        if (test_result)
            return true;
    }
    // 3. Return false.
    return false;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
inline bool hostname_pattern_is_an_ipv6_address(std::string_view input)
{
    // 1. If input's code point length is less than 2, then return false.
    if (input.size() < 2)
        return false;
    // 2. Let input code points be input interpreted as a list of code points.
    // 3. If input code points[0] is U+005B ([), then return true.
    if (input[0] == '[')
        return true;
    // 4. If input code points[0] is U+007B ({) and input code points[1] is U+005B ([), then return true.
    if (input[0] == '{' && input[1] == '[')
        return true;
    // 5. If input code points[0] is U+005C (\) and input code points[1] is U+005B ([), then return true.
    if (input[0] == '\\' && input[1] == '[')
        return true;
    // 6. Return false.
    return false;
}

// https://urlpattern.spec.whatwg.org/#create-a-component-match-result
template<RegexEngine E>
URLPatternComponentResult create_a_component_match_result(
    const CompiledComponent<E>& component, std::string_view input, const RegexCaptures& exec_result)
{
    // 1. Let result be a new URLPatternComponentResult.
    URLPatternComponentResult result;
    // 2. Set result["input"] to input.
    result.input = std::string(input);
    // 3. Let groups be a record<USVString, (USVString or undefined)>.
    // 4. Let index be 1.
    // 5. While index is less than or equal to component's group name list's size:
    const auto& names = component.group_name_list();
    for (std::size_t index = 1; index <= names.size(); ++index) {
        // 1. Let name be component's group name list[index − 1].
        // 2. Let value be Get(execResult, ToString(index)).
        std::optional<std::string> value;
        if (index - 1 < exec_result.size() && exec_result[index - 1])
            value = std::string(*exec_result[index - 1]);
        // 3. Set groups[name] to value.
        result.groups.emplace_back(names[index - 1], std::move(value));
        // 4. Increment index by 1.
    }
    // 6. Set result["groups"] to groups.
    // 7. Return result.
    return result;
}

} // namespace detail

template<RegexEngine E>
Result<BasicURLPattern<E>> BasicURLPattern<E>::create(
    std::string_view input, std::optional<std::string_view> base_url, IgnoreCase ignore_case)
{
    // https://urlpattern.spec.whatwg.org/#url-pattern-create
    // 1. Let init be null.
    // 2. If input is a scalar value string then:
    std::string pattern_input = detail::scalar_value_string(input);
    //    1. Set init to the result of running parse a constructor string given input.
    auto matches_special_scheme = [](std::string_view protocol_string) -> Result<bool> {
        TK_TRY_ASSIGN(protocol_component,
            CompiledComponent<E>::compile(protocol_string, canonicalize_a_protocol, default_options));
        return detail::protocol_component_matches_a_special_scheme(protocol_component);
    };
    TK_TRY_ASSIGN(init, parse_a_constructor_string(pattern_input, matches_special_scheme));
    //    2. If baseURL is null and init["protocol"] does not exist, then throw a TypeError.
    if (!base_url && !init.protocol)
        return pattern_error("a relative pattern needs a base URL");
    //    3. If baseURL is not null, set init["baseURL"] to baseURL.
    if (base_url)
        init.base_url = detail::scalar_value_string(*base_url);
    return create_from_init(std::move(init), ignore_case);
}

template<RegexEngine E>
Result<BasicURLPattern<E>> BasicURLPattern<E>::create(const URLPatternInit& input, IgnoreCase ignore_case)
{
    // 3. Otherwise:
    //    1. Assert: input is a URLPatternInit.
    //    2. If baseURL is not null, then throw a TypeError.
    //    3. Set init to input.
    return create_from_init(detail::scalar_value_init(input), ignore_case);
}

template<RegexEngine E>
Result<BasicURLPattern<E>> BasicURLPattern<E>::create(
    const URLPatternInit& input, std::optional<std::string_view> base_url, IgnoreCase ignore_case)
{
    if (base_url)
        return pattern_error("a base URL cannot be given with a URLPatternInit; use its base_url");
    return create(input, ignore_case);
}

template<RegexEngine E>
Result<BasicURLPattern<E>> BasicURLPattern<E>::create_from_init(URLPatternInit init, IgnoreCase ignore_case)
{
    // 4. Let processedInit be the result of process a URLPatternInit given init, "pattern", null,
    //    null, null, null, null, null, null, and null.
    TK_TRY_ASSIGN(processed_init, process_a_urlpatterninit(init, InitType::Pattern, InitDefaults {}));
    // 5. For each componentName of « "protocol", "username", "password", "hostname", "port",
    //    "pathname", "search", "hash" »:
    for (Component component : all_components) {
        // 1. If processedInit[componentName] does not exist, then set processedInit[componentName] to "*".
        auto& value = member(processed_init, component);
        if (!value)
            value = "*";
    }
    // 6. If processedInit["protocol"] is a special scheme and processedInit["port"] is a string
    //    which represents its corresponding default port in radix-10 using ASCII digits then set
    //    processedInit["port"] to the empty string.
    if (auto port = tk::url::default_port(*processed_init.protocol);
        port && tk::url::is_special_scheme(*processed_init.protocol) && *processed_init.port == std::to_string(*port))
        processed_init.port = std::string();

    // 7. Let urlPattern be a new URL pattern.
    BasicURLPattern url_pattern;
    auto set = [&](Component component, std::string_view input, EncodingCallback callback,
                   const Options& options) -> Result<void> {
        TK_TRY_ASSIGN(compiled, CompiledComponent<E>::compile(input, callback, options));
        url_pattern.m_components[static_cast<int>(component)] = std::move(compiled);
        return {};
    };
    // 8. Set urlPattern's protocol component to the result of compiling a component given
    //    processedInit["protocol"], canonicalize a protocol, and default options.
    TK_TRY(set(Component::Protocol, *processed_init.protocol, canonicalize_a_protocol, default_options));
    // 9. Set urlPattern's username component to the result of compiling a component given
    //    processedInit["username"], canonicalize a username, and default options.
    TK_TRY(set(Component::Username, *processed_init.username, canonicalize_a_username, default_options));
    // 10. Set urlPattern's password component to the result of compiling a component given
    //     processedInit["password"], canonicalize a password, and default options.
    TK_TRY(set(Component::Password, *processed_init.password, canonicalize_a_password, default_options));
    // 11. If the result running hostname pattern is an IPv6 address given processedInit["hostname"]
    //     is true, then set urlPattern's hostname component to the result of compiling a component
    //     given processedInit["hostname"], canonicalize an IPv6 hostname, and hostname options.
    if (detail::hostname_pattern_is_an_ipv6_address(*processed_init.hostname)) {
        TK_TRY(set(Component::Hostname, *processed_init.hostname, canonicalize_an_ipv6_hostname, hostname_options));
    }
    // 12. Otherwise, set urlPattern's hostname component to the result of compiling a component
    //     given processedInit["hostname"], canonicalize a hostname, and hostname options.
    else {
        TK_TRY(set(Component::Hostname, *processed_init.hostname, canonicalize_a_hostname, hostname_options));
    }
    // 13. Set urlPattern's port component to the result of compiling a component given
    //     processedInit["port"], canonicalize a port, and default options.
    TK_TRY(set(Component::Port, *processed_init.port, canonicalize_a_port, default_options));
    // 14. Let compileOptions be a copy of the default options with the ignore case property set
    //     to options["ignoreCase"].
    Options compile_options = default_options;
    compile_options.ignore_case = ignore_case;
    // 15. If the result of running protocol component matches a special scheme given urlPattern's
    //     protocol component is true, then:
    TK_TRY_ASSIGN(
        special, detail::protocol_component_matches_a_special_scheme(url_pattern.component(Component::Protocol)));
    if (special) {
        // 1. Let pathCompileOptions be copy of the pathname options with the ignore case property
        //    set to options["ignoreCase"].
        Options path_compile_options = pathname_options;
        path_compile_options.ignore_case = ignore_case;
        // 2. Set urlPattern's pathname component to the result of compiling a component given
        //    processedInit["pathname"], canonicalize a pathname, and pathCompileOptions.
        TK_TRY(set(Component::Pathname, *processed_init.pathname, canonicalize_a_pathname, path_compile_options));
    }
    // 16. Otherwise set urlPattern's pathname component to the result of compiling a component
    //     given processedInit["pathname"], canonicalize an opaque pathname, and compileOptions.
    else {
        TK_TRY(set(Component::Pathname, *processed_init.pathname, canonicalize_an_opaque_pathname, compile_options));
    }
    // 17. Set urlPattern's search component to the result of compiling a component given
    //     processedInit["search"], canonicalize a search, and compileOptions.
    TK_TRY(set(Component::Search, *processed_init.search, canonicalize_a_search, compile_options));
    // 18. Set urlPattern's hash component to the result of compiling a component given
    //     processedInit["hash"], canonicalize a hash, and compileOptions.
    TK_TRY(set(Component::Hash, *processed_init.hash, canonicalize_a_hash, compile_options));
    // 19. Return urlPattern.
    return url_pattern;
}

template<RegexEngine E>
bool BasicURLPattern<E>::has_regexp_groups() const
{
    // 1. If urlPattern's protocol component has regexp groups is true, then return true.
    // ... the same for the other seven components.
    // 9. Return false.
    return std::any_of(m_components.begin(), m_components.end(),
        [](const CompiledComponent<E>& component) { return component.has_regexp_groups(); });
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, from "Let protocolExecResult be
// RegExpBuiltinExec(...)" on, for test(): only whether every component matches.
template<RegexEngine E>
Result<bool> BasicURLPattern<E>::test_values(const ComponentValuesView& values) const
{
    for (Component component : all_components) {
        TK_TRY_ASSIGN(matched, this->component(component).test(values[static_cast<int>(component)]));
        if (!matched)
            return false;
    }
    return true;
}

// The same for exec(), building the result.
template<RegexEngine E>
Result<std::optional<URLPatternResult>> BasicURLPattern<E>::exec_values(
    const ComponentValuesView& values, std::vector<URLPatternInput> inputs) const
{
    // Let protocolExecResult be RegExpBuiltinExec(urlPattern's protocol component's regular
    // expression, protocol), and the same for the other seven components.
    std::array<RegexCaptures, 8> exec_results;
    for (Component component : all_components) {
        int i = static_cast<int>(component);
        TK_TRY_ASSIGN(matched, this->component(component).exec(values[i], exec_results[i]));
        // If protocolExecResult, usernameExecResult, ... or hashExecResult are null then return null.
        if (!matched)
            return std::optional<URLPatternResult>();
    }
    // Let result be a new URLPatternResult.
    URLPatternResult result;
    // Set result["inputs"] to inputs.
    result.inputs = std::move(inputs);
    // Set result["protocol"] to the result of creating a component match result given
    // urlPattern's protocol component, protocol, and protocolExecResult; the same for the others.
    for (Component component : all_components) {
        int i = static_cast<int>(component);
        result[component]
            = detail::create_a_component_match_result(this->component(component), values[i], exec_results[i]);
    }
    // Return result.
    return std::optional<URLPatternResult>(std::move(result));
}

namespace detail {

// https://urlpattern.spec.whatwg.org/#url-pattern-match, the steps that turn a string input into
// component values. nullopt where the standard returns null (a URL that does not parse).
inline std::optional<ComponentValues> values_of_string(
    std::string_view input, const std::optional<std::string>& base_url_string)
{
    // 1. Let baseURL be null.
    std::optional<tk::url::URL> base_url;
    // 2. If baseURLString was given, then:
    if (base_url_string) {
        // 1. Set baseURL to the result of running the basic URL parser on baseURLString.
        base_url = tk::url::parse(*base_url_string);
        // 2. If baseURL is failure, return null.
        if (!base_url)
            return std::nullopt;
        // 3. Append baseURLString to inputs. (By the caller.)
    }
    // 3. Set url to the result of running the basic URL parser on input with baseURL.
    auto url = tk::url::parse(input, base_url ? &*base_url : nullptr);
    // 4. If url is failure, return null.
    if (!url)
        return std::nullopt;
    return component_values(*url);
}

// The steps for a URLPatternInit input. An error when a base URL is given; nullopt where the
// standard returns null (processing the init throws).
inline Result<std::optional<ComponentValues>> values_of_init(
    const URLPatternInit& input, std::optional<std::string_view> base_url_string)
{
    // 1. If baseURLString was given, throw a TypeError.
    if (base_url_string)
        return input_error("a base URL cannot be given with a URLPatternInit; use its base_url");
    // 2. Let applyResult be the result of process a URLPatternInit given input, "url", protocol,
    //    username, password, hostname, port, pathname, search, and hash. If this throws an
    //    exception, catch it, and return null.
    InitDefaults empty { "", "", "", "", "", "", "", "" };
    auto apply_result = process_a_urlpatterninit(input, InitType::URL, empty);
    if (!apply_result)
        return std::optional<ComponentValues>();
    // 3. Set protocol to applyResult["protocol"], and so on for the other seven components.
    ComponentValues values;
    for (Component component : all_components)
        values[static_cast<int>(component)] = member(*apply_result, component).value_or(std::string());
    return std::optional<ComponentValues>(std::move(values));
}

} // namespace detail

template<RegexEngine E>
Result<bool> BasicURLPattern<E>::test(std::string_view input, std::optional<std::string_view> base_url) const
{
    std::optional<std::string> base;
    if (base_url)
        base = detail::scalar_value_string(*base_url);
    auto values = detail::values_of_string(detail::scalar_value_string(input), base);
    if (!values)
        return false;
    return test_values(view_of(*values));
}

template<RegexEngine E>
Result<bool> BasicURLPattern<E>::test(const URLPatternInit& input, std::optional<std::string_view> base_url) const
{
    TK_TRY_ASSIGN(values, detail::values_of_init(detail::scalar_value_init(input), base_url));
    if (!values)
        return false;
    return test_values(view_of(*values));
}

template<RegexEngine E>
Result<bool> BasicURLPattern<E>::test(const tk::url::URL& url) const
{
    // NOTE: the component values are read from the URL record in place. A wildcard component is not
    // read at all: it matches every string without a line terminator, and the URL parser leaves
    // none in a URL record (it removes tabs and newlines and percent-encodes other controls).
    std::string host_storage;
    std::array<char, 8> port_buffer {};
    for (Component which : all_components) {
        const CompiledComponent<E>& compiled = component(which);
        if (compiled.shape() == MatchShape::Wildcard)
            continue;
        std::string_view value;
        std::string path_storage;
        switch (which) {
        case Component::Protocol:
            value = url.scheme;
            break;
        case Component::Username:
            value = url.username;
            break;
        case Component::Password:
            value = url.password;
            break;
        case Component::Hostname:
            value = hostname_view(url, host_storage);
            break;
        case Component::Port:
            value = port_view(url, port_buffer);
            break;
        case Component::Search:
            value = url.query ? std::string_view(*url.query) : std::string_view();
            break;
        case Component::Hash:
            value = url.fragment ? std::string_view(*url.fragment) : std::string_view();
            break;
        case Component::Pathname:
            if (compiled.shape() == MatchShape::FixedText || compiled.shape() == MatchShape::PrefixWildcard) {
                Whole whole = compiled.shape() == MatchShape::FixedText ? Whole::Yes : Whole::No;
                if (!serialized_path_matches(url, compiled.fixed_text(), whole, compiled.ignore_case()))
                    return false;
                continue;
            }
            path_storage = url.serialize_path();
            value = path_storage;
            break;
        }
        TK_TRY_ASSIGN(matched, compiled.test(value));
        if (!matched)
            return false;
    }
    return true;
}

template<RegexEngine E>
Result<std::optional<URLPatternResult>> BasicURLPattern<E>::exec(
    std::string_view input, std::optional<std::string_view> base_url) const
{
    // Let inputs be an empty list; append input to inputs.
    std::vector<URLPatternInput> inputs;
    std::string url_input = detail::scalar_value_string(input);
    inputs.emplace_back(url_input);
    std::optional<std::string> base;
    if (base_url) {
        base = detail::scalar_value_string(*base_url);
        inputs.emplace_back(*base);
    }
    auto values = detail::values_of_string(url_input, base);
    if (!values)
        return std::optional<URLPatternResult>();
    return exec_values(view_of(*values), std::move(inputs));
}

template<RegexEngine E>
Result<std::optional<URLPatternResult>> BasicURLPattern<E>::exec(
    const URLPatternInit& input, std::optional<std::string_view> base_url) const
{
    URLPatternInit init = detail::scalar_value_init(input);
    TK_TRY_ASSIGN(values, detail::values_of_init(init, base_url));
    if (!values)
        return std::optional<URLPatternResult>();
    std::vector<URLPatternInput> inputs;
    inputs.emplace_back(std::move(init));
    return exec_values(view_of(*values), std::move(inputs));
}

template<RegexEngine E>
Result<std::optional<URLPatternResult>> BasicURLPattern<E>::exec(const tk::url::URL& url) const
{
    // If input is a URL, then append the serialization of input to inputs.
    std::vector<URLPatternInput> inputs;
    inputs.emplace_back(url.href());
    ComponentValues values = component_values(url);
    return exec_values(view_of(values), std::move(inputs));
}

} // namespace tk::url::pattern
