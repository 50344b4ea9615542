// The web-platform-tests URL Pattern data (urlpatterntestdata.json), run the way WPT's
// urlpattern/resources/urlpatterntests.js runs it, once per regular expression engine.

#include "wpt_data.h"

#include "toolkit/url/pattern/url_pattern_impl.h"
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
#include "toolkit/url/pattern/pcre2_regex_engine.h"
#endif

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace tk::url::pattern::test {

namespace {

using json = nlohmann::json;

// The one list of rows allowed to fail, each with its reason. `engine` is empty when the row
// fails whatever the engine. A listed row that passes is reported, so that the list stays true.
struct Exclusion {
    std::string_view engine;
    std::string_view row;
    std::string_view reason;
};

// Empty: every row passes with both engines, with and without direct matching.
//
// What the `v` and `i` flags do is reproduced exactly for the subjects URL patterns match, which
// are always ASCII: class set operations (--, &&), nested classes, \q{...}, properties (Unicode
// 15.0 data), case folding (U+017F and U+212A included), non-BMP escapes (they match nothing,
// since no subject holds such a code point) and group names outside the BMP. Differences from
// ECMAScript that this data does not reach:
// - Captures in a repeated group keep an earlier iteration's value ("(?:(a)|b)+" on "ab": "a"
//   here, undefined in ECMAScript). Both engines.
// - ECMAScript's refusal of an empty iteration is applied to capturing groups made optional by
//   "?" (the patterns the standard generates), not to other repeated groups. Both engines.
// - std::regex: lookbehind refused; a backreference to a group that did not participate fails;
//   subjects longer than its stack budget allows refused with an error; no backtracking limit.
// - PCRE2 10.42: lookbehind of variable length refused; a pathological pattern stops at the
//   match limit with an error.
// - Refused although newer ECMAScript accepts them: modifier groups "(?i:...)", duplicate group
//   names in different alternatives, property values added after Unicode 15.0, and patterns whose
//   repetitions expand beyond 100,000 atoms.
const std::vector<Exclusion> k_exclusions = {};

std::optional<std::string_view> exclusion_reason(std::string_view engine, std::string_view row)
{
    for (const auto& exclusion : k_exclusions) {
        if (exclusion.row == row && (exclusion.engine.empty() || exclusion.engine == engine))
            return exclusion.reason;
    }
    return std::nullopt;
}

// entry[key], or null (JavaScript's undefined) when absent.
const json& field(const json& object, const char* key)
{
    static const json undefined;
    if (!object.is_object())
        return undefined;
    auto it = object.find(key);
    return it == object.end() ? undefined : *it;
}

// JavaScript's String(value) for the values the data holds, as WebIDL converts a USVString argument.
std::string js_to_string(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object())
        return "[object Object]";
    return value.dump();
}

// A URLPatternInit dictionary from a JSON object.
URLPatternInit to_init(const json& object)
{
    URLPatternInit init;
    for (Component component : all_components) {
        if (object.contains(component_name(component)))
            member(init, component) = js_to_string(object[component_name(component)]);
    }
    if (object.contains("baseURL"))
        init.base_url = js_to_string(object["baseURL"]);
    return init;
}

// JavaScript truthiness of `object[key]` for the strings of the data.
bool truthy(const json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        return false;
    const json& value = object[key];
    if (value.is_string())
        return !value.get<std::string>().empty();
    return !value.is_null() && value != false;
}

bool listed(const json& entry, const char* key, const char* component)
{
    if (!entry.contains(key))
        return false;
    for (const auto& item : entry[key]) {
        if (item == component)
            return true;
    }
    return false;
}

// The value of a URL getter as the harness reads it off `new URL(base)`, separator removed.
std::string base_component(const tk::url::URL& url, Component component)
{
    switch (component) {
    case Component::Protocol: {
        std::string protocol = url.protocol();
        return protocol.substr(0, protocol.size() - 1);
    }
    case Component::Hostname:
        return url.hostname();
    case Component::Port:
        return url.port_string();
    case Component::Pathname:
        return url.pathname();
    case Component::Search:
        return url.search().empty() ? "" : url.search().substr(1);
    case Component::Hash:
        return url.hash().empty() ? "" : url.hash().substr(1);
    case Component::Username:
    case Component::Password:
        break;
    }
    return "";
}

// The compiled pattern string the harness expects for `component` when expected_obj does not say.
std::string default_expected_pattern(const json& entry, Component component)
{
    static const std::map<Component, std::vector<const char*>> earlier_components = {
        { Component::Protocol, {} },
        { Component::Hostname, { "protocol" } },
        { Component::Port, { "protocol", "hostname" } },
        { Component::Username, {} },
        { Component::Password, {} },
        { Component::Pathname, { "protocol", "hostname", "port" } },
        { Component::Search, { "protocol", "hostname", "port", "pathname" } },
        { Component::Hash, { "protocol", "hostname", "port", "pathname", "search" } },
    };
    const json& pattern = entry["pattern"];
    const char* name = component_name(component);
    std::optional<std::string> base;
    if (!pattern.empty() && truthy(pattern[0], "baseURL"))
        base = pattern[0]["baseURL"].get<std::string>();
    else if (pattern.size() > 1 && pattern[1].is_string())
        base = pattern[1].get<std::string>();

    if (listed(entry, "exactly_empty_components", name))
        return "";
    if (!pattern.empty() && pattern[0].is_object() && truthy(pattern[0], name))
        return pattern[0][name].get<std::string>();
    if (!pattern.empty() && pattern[0].is_object()) {
        // Here the harness asks `component in pattern[0]`: presence, not truthiness.
        for (const char* earlier : earlier_components.at(component)) {
            if (pattern[0].contains(earlier))
                return "*";
        }
    }
    if (base && component != Component::Username && component != Component::Password) {
        auto base_url = tk::url::parse(*base);
        if (base_url)
            return base_component(*base_url, component);
    }
    return "*";
}

template<RegexEngine E>
class Row {
public:
    explicit Row(const json& entry)
        : m_entry(entry)
    {
    }

    // Empty when the row passes; otherwise what went wrong.
    std::string run()
    {
        auto created = construct();
        if (field(m_entry, "expected_obj") == "error") {
            if (created)
                return "URLPattern() constructor: expected a TypeError, got a pattern";
            return "";
        }
        if (!created)
            return "URLPattern() constructor threw: " + created.error().message;
        const BasicURLPattern<E>& pattern = *created;

        json expected_obj = m_entry.contains("expected_obj") ? m_entry["expected_obj"] : json::object();
        for (Component component : all_components) {
            const char* name = component_name(component);
            std::string expected = expected_obj.contains(name) ? expected_obj[name].get<std::string>()
                                                               : default_expected_pattern(m_entry, component);
            const std::string& actual = pattern.component(component).pattern_string();
            if (actual != expected)
                return std::string("compiled pattern property '") + name + "': expected \"" + expected + "\", got \""
                    + actual + "\"";
        }

        const json& expected_match = field(m_entry, "expected_match");
        auto tested = call_test(pattern);
        auto executed = call_exec(pattern);
        if (expected_match == "error") {
            if (tested)
                return "test(): expected a TypeError";
            if (executed)
                return "exec(): expected a TypeError";
            return "";
        }
        if (!tested)
            return "test() threw: " + tested.error().message;
        if (*tested != !expected_match.is_null())
            return std::string("test() result: expected ") + (expected_match.is_null() ? "false" : "true");
        if (!executed)
            return "exec() threw: " + executed.error().message;
        if (expected_match.is_null()) {
            if (*executed)
                return "exec() failed match result: expected null";
            return "";
        }
        if (!*executed)
            return "exec() returned null";
        return compare_result(**executed, expected_match);
    }

private:
    // new URLPattern(...pattern), with WebIDL's overload resolution: a second argument that is a
    // string (or any third argument) selects (input, baseURL, options).
    Result<BasicURLPattern<E>> construct() const
    {
        const json& pattern = m_entry["pattern"];
        if (pattern.empty())
            return BasicURLPattern<E>::create(URLPatternInit {});
        const json& input = pattern[0];
        bool base_overload = pattern.size() > 2 || (pattern.size() == 2 && pattern[1].is_string());
        std::optional<std::string> base_url;
        const json* options = nullptr;
        if (base_overload) {
            base_url = js_to_string(pattern[1]);
            if (pattern.size() > 2)
                options = &pattern[2];
        } else if (pattern.size() == 2) {
            options = &pattern[1];
        }
        IgnoreCase ignore_case = IgnoreCase::No;
        if (options) {
            // A URLPatternOptions dictionary must be an object (or undefined).
            if (!options->is_object() && !options->is_null())
                return Error { "TypeError: the options argument is not a dictionary" };
            if (options->is_object() && options->value("ignoreCase", false))
                ignore_case = IgnoreCase::Yes;
        }
        if (input.is_string())
            return BasicURLPattern<E>::create(input.get<std::string>(), base_url, ignore_case);
        return BasicURLPattern<E>::create(to_init(input), base_url, ignore_case);
    }

    Result<bool> call_test(const BasicURLPattern<E>& pattern) const
    {
        const json& inputs = field(m_entry, "inputs");
        if (inputs.empty())
            return pattern.test(URLPatternInit {});
        std::optional<std::string> base;
        if (inputs.size() > 1)
            base = js_to_string(inputs[1]);
        if (inputs[0].is_string())
            return pattern.test(inputs[0].get<std::string>(), base);
        return pattern.test(to_init(inputs[0]), base);
    }

    Result<std::optional<URLPatternResult>> call_exec(const BasicURLPattern<E>& pattern) const
    {
        const json& inputs = field(m_entry, "inputs");
        if (inputs.empty())
            return pattern.exec(URLPatternInit {});
        std::optional<std::string> base;
        if (inputs.size() > 1)
            base = js_to_string(inputs[1]);
        if (inputs[0].is_string())
            return pattern.exec(inputs[0].get<std::string>(), base);
        return pattern.exec(to_init(inputs[0]), base);
    }

    std::string compare_result(const URLPatternResult& result, const json& expected_match) const
    {
        const json& expected_inputs
            = expected_match.contains("inputs") ? expected_match["inputs"] : field(m_entry, "inputs");
        if (result.inputs.size() != expected_inputs.size())
            return "exec() result.inputs.length: expected " + std::to_string(expected_inputs.size()) + ", got "
                + std::to_string(result.inputs.size());
        for (std::size_t i = 0; i < result.inputs.size(); ++i) {
            const json& expected_input = expected_inputs[i];
            if (auto* string = std::get_if<std::string>(&result.inputs[i])) {
                if (!expected_input.is_string() || *string != expected_input.get<std::string>())
                    return "exec() result.inputs[" + std::to_string(i) + "]: expected " + expected_input.dump()
                        + ", got \"" + *string + "\"";
                continue;
            }
            const auto& init = std::get<URLPatternInit>(result.inputs[i]);
            for (Component component : all_components) {
                const char* name = component_name(component);
                std::optional<std::string> expected;
                if (expected_input.is_object() && expected_input.contains(name))
                    expected = js_to_string(expected_input[name]);
                if (member(init, component) != expected)
                    return "exec() result.inputs[" + std::to_string(i) + "][" + name + "] differs";
            }
        }

        for (Component component : all_components) {
            const char* name = component_name(component);
            json expected;
            if (expected_match.contains(name)) {
                expected = expected_match[name];
            } else {
                expected = { { "input", "" }, { "groups", json::object() } };
                if (!listed(m_entry, "exactly_empty_components", name))
                    expected["groups"]["0"] = "";
            }
            const URLPatternComponentResult& actual = result[component];
            std::string what = std::string("exec() result for ") + name + ": ";
            if (actual.input != expected["input"].get<std::string>())
                return what + "input: expected " + expected["input"].dump() + ", got \"" + actual.input + "\"";
            const json& expected_groups = expected["groups"];
            if (actual.groups.size() != expected_groups.size())
                return what + "expected groups " + expected_groups.dump() + ", got "
                    + std::to_string(actual.groups.size()) + " groups";
            for (const auto& [group, value] : actual.groups) {
                if (!expected_groups.contains(group))
                    return what + "unexpected group \"" + group + "\"";
                const json& expected_value = expected_groups[group];
                std::optional<std::string> wanted;
                if (!expected_value.is_null())
                    wanted = expected_value.get<std::string>();
                if (value != wanted)
                    return what + "group \"" + group + "\": expected " + expected_value.dump() + ", got "
                        + (value ? "\"" + *value + "\"" : "undefined");
            }
        }
        return "";
    }

    const json& m_entry;
};

template<RegexEngine E>
void run_suite(std::string_view engine)
{
    std::string why;
    auto file = wpt_file("urlpatterntestdata.json", why);
    if (!file)
        GTEST_SKIP() << why;
    json data = load_wpt_json(*file);

    int passed = 0;
    int excluded = 0;
    int failed = 0;
    for (const json& entry : data) {
        std::string name = "Pattern: " + entry["pattern"].dump()
            + " Inputs: " + (entry.contains("inputs") ? entry["inputs"].dump() : std::string("undefined"));
        std::string failure = Row<E>(entry).run();
        auto reason = exclusion_reason(engine, name);
        if (failure.empty() && !reason) {
            ++passed;
        } else if (failure.empty()) {
            ADD_FAILURE() << "listed as failing but passes (" << *reason << "): " << name;
        } else if (reason) {
            ++excluded;
        } else {
            ++failed;
            ADD_FAILURE() << name << "\n    " << failure;
        }
    }
    std::cout << "urlpatterntestdata.json with " << engine << ": " << data.size() << " rows, " << passed << " passed, "
              << excluded << " excluded, " << failed << " failed\n";
}

} // namespace

TEST(WptUrlPatternTestData, StdRegexEngine)
{
    run_suite<StdRegexEngine>("std::regex");
}

// Every component through the regular expression, as the standard does it: the direct matching
// of wildcards and fixed text must not change an answer.
struct StdRegexEngineOnly : StdRegexEngine {
    static constexpr bool match_part_lists_directly = false;
};
TEST(WptUrlPatternTestData, StdRegexEngineWithoutDirectMatching)
{
    run_suite<StdRegexEngineOnly>("std::regex only");
}

#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
TEST(WptUrlPatternTestData, Pcre2RegexEngine)
{
    run_suite<Pcre2RegexEngine>("PCRE2");
}

struct Pcre2RegexEngineOnly : Pcre2RegexEngine {
    static constexpr bool match_part_lists_directly = false;
};
TEST(WptUrlPatternTestData, Pcre2RegexEngineWithoutDirectMatching)
{
    run_suite<Pcre2RegexEngineOnly>("PCRE2 only");
}
#endif

} // namespace tk::url::pattern::test
