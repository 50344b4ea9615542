// Benchmarks for toolkit/url/pattern: the hub pattern the access check compiles once at start-up,
// matched against a table of page addresses (hub pages and others), already parsed as the
// access check has them, and as strings; a pattern with a regexp group on each engine; compiling.

#include "toolkit/url/pattern/url_pattern_impl.h"
#include "toolkit/url/url.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

// Counts heap allocations, so that matching that starts to allocate shows in the figures. Kept
// out of line: inlined into its callers, gcc takes the malloc/free pair for a mismatch.
namespace {
std::atomic<size_t> allocation_count { 0 };
}

[[gnu::noinline]] void* operator new(size_t size)
{
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
[[gnu::noinline]] void operator delete(void* pointer, size_t) noexcept
{
    std::free(pointer);
}

namespace {

using namespace tk::url::pattern;

constexpr std::string_view k_hub_pattern = "https://hub.talvoro.it/*";

struct Address {
    std::string_view text;
    bool hub;
};

constexpr Address addresses[] = {
    { "https://hub.talvoro.it/dashboard-login/", true },
    { "https://hub.talvoro.it/wp-admin/admin-ajax.php", true },
    { "https://hub.talvoro.it/chat/?conversation=1842&page=3#message-77", true },
    { "https://hub.talvoro.it/wp-admin/admin-ajax.php?action=tlvh_check_new_messages&nonce=4f3a9c", true },
    { "https://hub.talvoro.it:443/dashboard-login/../chat/./list?sort=desc", true },
    { "https://user:secret@hub.talvoro.it/private/", true },
    { "http://hub.talvoro.it/dashboard-login/", false },
    { "https://hub.talvoro.it:8443/dashboard-login/", false },
    { "https://cdn.hub.talvoro.it/lib.js", false },
    { "https://evil.example/phish?u=https://hub.talvoro.it/", false },
    { "talvoro://localhost/index.html", false },
    { "http://[2001:db8:85a3::8a2e:370:7334]:8080/api/v1/items?id=5", false },
};

std::size_t total_bytes()
{
    std::size_t bytes = 0;
    for (const auto& address : addresses)
        bytes += address.text.size();
    return bytes;
}

// The pattern, the parsed addresses and a check that the pattern gives the table's answers;
// nullopt (with the reason set) when the set-up fails.
template<RegexEngine E>
std::optional<BasicURLPattern<E>> set_up(
    benchmark::State& state, std::string_view pattern_text, std::vector<tk::url::URL>& urls)
{
    auto pattern = BasicURLPattern<E>::create(pattern_text);
    if (!pattern) {
        state.SkipWithError("the pattern does not compile");
        return std::nullopt;
    }
    for (const auto& address : addresses) {
        auto url = tk::url::parse(address.text);
        if (!url) {
            state.SkipWithError("an address of the table does not parse");
            return std::nullopt;
        }
        urls.push_back(std::move(*url));
    }
    return std::move(*pattern);
}

void report(benchmark::State& state, std::size_t allocations_before)
{
    auto items = static_cast<int64_t>(state.iterations() * std::size(addresses));
    state.SetItemsProcessed(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes()));
    state.counters["allocs/item"] = benchmark::Counter(
        static_cast<double>(allocation_count.load() - allocations_before) / static_cast<double>(items));
}

// The access check's path: a page address parsed once, matched against the compiled hub pattern.
template<RegexEngine E>
void BM_HubPatternParsedURL(benchmark::State& state)
{
    std::vector<tk::url::URL> urls;
    auto pattern = set_up<E>(state, k_hub_pattern, urls);
    if (!pattern)
        return;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        auto matched = pattern->test(urls[i]);
        if (!matched || *matched != addresses[i].hub) {
            state.SkipWithError("the hub pattern gives a wrong answer for the table");
            return;
        }
    }
    volatile bool sink = false;
    std::size_t before = allocation_count.load();
    for (auto _ : state) {
        for (const auto& url : urls) {
            auto matched = pattern->test(url);
            sink = *matched;
        }
    }
    (void)sink;
    report(state, before);
}
BENCHMARK_TEMPLATE(BM_HubPatternParsedURL, DefaultRegexEngine);

// One admitted hub page: every component is compared, none is skipped by an early mismatch.
void BM_HubPatternOneHubPage(benchmark::State& state)
{
    auto pattern = URLPattern::create(k_hub_pattern);
    auto url = tk::url::parse("https://hub.talvoro.it/chat/?conversation=1842&page=3#message-77");
    if (!pattern || !url || !*pattern->test(*url)) {
        state.SkipWithError("the hub page is not admitted");
        return;
    }
    volatile bool sink = false;
    std::size_t before = allocation_count.load();
    for (auto _ : state) {
        auto matched = pattern->test(*url);
        sink = *matched;
    }
    (void)sink;
    auto items = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(items);
    state.counters["allocs/item"]
        = benchmark::Counter(static_cast<double>(allocation_count.load() - before) / static_cast<double>(items));
}
BENCHMARK(BM_HubPatternOneHubPage);

// The same from the address strings: URL parsing included.
void BM_HubPatternString(benchmark::State& state)
{
    auto pattern = URLPattern::create(k_hub_pattern);
    if (!pattern) {
        state.SkipWithError("the pattern does not compile");
        return;
    }
    volatile bool sink = false;
    std::size_t before = allocation_count.load();
    for (auto _ : state) {
        for (const auto& address : addresses) {
            auto matched = pattern->test(address.text);
            sink = *matched;
        }
    }
    (void)sink;
    report(state, before);
}
BENCHMARK(BM_HubPatternString);

// exec() builds the full result with its groups.
void BM_HubPatternExec(benchmark::State& state)
{
    auto pattern = URLPattern::create(k_hub_pattern);
    if (!pattern) {
        state.SkipWithError("the pattern does not compile");
        return;
    }
    std::size_t before = allocation_count.load();
    for (auto _ : state) {
        for (const auto& address : addresses) {
            auto result = pattern->exec(address.text);
            benchmark::DoNotOptimize(result);
        }
    }
    report(state, before);
}
BENCHMARK(BM_HubPatternExec);

// A pattern whose pathname needs the regular expression engine, on parsed addresses.
template<RegexEngine E>
void BM_RegexpPatternParsedURL(benchmark::State& state)
{
    std::vector<tk::url::URL> urls;
    auto pattern = set_up<E>(state, "https://hub.talvoro.it/:section/:page([a-z\\-]+\\.php)?", urls);
    if (!pattern)
        return;
    volatile bool sink = false;
    std::size_t before = allocation_count.load();
    for (auto _ : state) {
        for (const auto& url : urls) {
            auto matched = pattern->test(url);
            sink = matched && *matched;
        }
    }
    (void)sink;
    report(state, before);
}
BENCHMARK_TEMPLATE(BM_RegexpPatternParsedURL, StdRegexEngine);
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
BENCHMARK_TEMPLATE(BM_RegexpPatternParsedURL, Pcre2RegexEngine);
#endif

// Start-up: compiling the hub pattern.
template<RegexEngine E>
void BM_CompileHubPattern(benchmark::State& state)
{
    for (auto _ : state) {
        auto pattern = BasicURLPattern<E>::create(k_hub_pattern);
        benchmark::DoNotOptimize(pattern);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_TEMPLATE(BM_CompileHubPattern, DefaultRegexEngine);

template<RegexEngine E>
void BM_CompileRegexpPattern(benchmark::State& state)
{
    for (auto _ : state) {
        auto pattern = BasicURLPattern<E>::create("https://hub.talvoro.it/:section/:page([a-z\\-]+\\.php)?");
        benchmark::DoNotOptimize(pattern);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_TEMPLATE(BM_CompileRegexpPattern, StdRegexEngine);
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
BENCHMARK_TEMPLATE(BM_CompileRegexpPattern, Pcre2RegexEngine);
#endif

} // namespace

BENCHMARK_MAIN();
