// libFuzzer target for the URL Pattern matcher (toolkit/url/pattern).
//
// The first line of the input is a pattern. It is compiled as a constructor string (with and
// without ignoreCase) and as the pathname of a URLPatternInit; every pattern that compiles is then
// tested against the remaining lines, read as URLs, and against a few fixed addresses.
// Invariants: test() and exec() agree; test() on a parsed URL (the access check's path) agrees
// with test() on the string; every group is a substring of its component; the compiled pattern
// strings compile again.

#include "toolkit/url/pattern/url_pattern.h"
#include "toolkit/url/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tk::url::pattern::IgnoreCase;
using tk::url::pattern::URLPattern;
using tk::url::pattern::URLPatternInit;
using tk::url::pattern::URLPatternResult;

// Regular expressions backtrack: a pattern of nested quantifiers costs time exponential in the
// subject, up to the engine's match limit. Short patterns and subjects keep each run fast while
// still reaching every construct. Input bytes are folded to ASCII for the same reason and because
// a regexp group may only hold ASCII: non-ASCII bytes would mostly end in the tokenizer's refusal
// (the URL parser's own fuzzer covers non-ASCII canonicalization).
constexpr std::size_t max_pattern = 128;
constexpr std::size_t max_url = 256;
constexpr std::size_t max_urls = 4;

constexpr std::string_view fixed_urls[] = {
    "https://hub.talvoro.it/dashboard-login/?a=1#b",
    "http://user:pw@example.com:8080/foo/bar?q#h",
    "data:text/plain,hello",
};

[[noreturn]] void fail(const char* what, std::string_view pattern, std::string_view url)
{
    std::fprintf(stderr, "%s\n  pattern: %.*s\n  url:     %.*s\n", what, static_cast<int>(pattern.size()),
        pattern.data(), static_cast<int>(url.size()), url.data());
    std::abort();
}

void check_groups(const URLPatternResult& result, std::string_view pattern, std::string_view url)
{
    for (auto component : tk::url::pattern::all_components) {
        const auto& part = result[component];
        for (const auto& [name, value] : part.groups) {
            if (name.empty())
                fail("a group has no name", pattern, url);
            if (value && part.input.find(*value) == std::string::npos)
                fail("a group is not part of its component", pattern, url);
        }
    }
}

void check_url(const URLPattern& compiled, std::string_view pattern, std::string_view url)
{
    auto tested = compiled.test(url);
    auto executed = compiled.exec(url);
    if (tested.has_value() != executed.has_value())
        fail("test() and exec() disagree on failing", pattern, url);
    if (!tested)
        return; // an engine limit: an error, which is neither answer
    if (*tested != executed->has_value())
        fail("test() and exec() disagree", pattern, url);
    if (*executed)
        check_groups(**executed, pattern, url);
    if (auto parsed = tk::url::parse(url)) {
        auto by_url = compiled.test(*parsed);
        if (by_url && *by_url != *tested)
            fail("test(URL) and test(string) disagree", pattern, url);
    }
}

void check_pattern(const URLPattern& compiled, std::string_view pattern, const std::vector<std::string>& urls)
{
    // The pattern strings are well formed: they compile again.
    URLPatternInit init;
    init.protocol = compiled.protocol();
    init.username = compiled.username();
    init.password = compiled.password();
    init.hostname = compiled.hostname();
    init.port = compiled.port();
    init.pathname = compiled.pathname();
    init.search = compiled.search();
    init.hash = compiled.hash();
    // Wildcards joined by text that canonicalizes to nothing (a tab between two) come out as "**", which
    // is not always a pattern again; every other component string is.
    bool joined_wildcards = false;
    for (const auto* field : { &init.protocol, &init.username, &init.password, &init.hostname, &init.port,
             &init.pathname, &init.search, &init.hash })
        joined_wildcards = joined_wildcards || (*field && (*field)->find("**") != std::string::npos);
    if (!joined_wildcards && !URLPattern::create(init))
        fail("the compiled pattern strings do not compile again", pattern, "");
    for (const auto& url : urls)
        check_url(compiled, pattern, url);
    for (auto url : fixed_urls)
        check_url(compiled, pattern, url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string input;
    input.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        input += static_cast<char>(data[i] & 0x7F);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= input.size() && lines.size() <= max_urls) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::string pattern = lines.front().substr(0, max_pattern);
    std::vector<std::string> urls;
    for (std::size_t i = 1; i < lines.size(); ++i)
        urls.push_back(lines[i].substr(0, max_url));

    for (IgnoreCase ignore_case : { IgnoreCase::No, IgnoreCase::Yes }) {
        if (auto compiled = URLPattern::create(pattern, std::nullopt, ignore_case))
            check_pattern(*compiled, pattern, urls);
        if (auto relative = URLPattern::create(pattern, "https://example.com/base/", ignore_case))
            check_pattern(*relative, pattern, urls);
    }
    URLPatternInit init;
    init.pathname = pattern;
    if (auto compiled = URLPattern::create(init))
        check_pattern(*compiled, pattern, urls);
    return 0;
}
