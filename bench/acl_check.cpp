// The access check: one check of a parsed page address admitted, one refused, and parsing the
// frame's address plus the check, as the router does for every page call.

#include "config/access_rules.h"
#include "toolkit/acl/check.h"
#include "toolkit/url/url.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Counts heap allocations, so that a check that starts allocating shows in the figures. Kept out
// of line: inlined into its callers, gcc takes the malloc/free pair for a mismatch.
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

using tk::PageClass;

struct Input {
    std::string_view call;
    std::string_view window;
    std::string_view page;
    PageClass page_class;
    bool admitted;
};

#define HUB "https://" TALVORO_HUB_HOST

// clang-format off
const Input admitted_inputs[] = {
    { "notification.notify", "main", HUB "/dashboard-login/", PageClass::Remote, true },
    { "notification.is_permission_granted", "main", HUB "/dashboard-login/", PageClass::Remote, true },
    { "notification.request_permission", "main", HUB "/wp-admin/admin.php?page=chat#inbox", PageClass::Remote, true },
    { "app.version", "main", HUB "/", PageClass::Remote, true },
    { "window.hide", "main", HUB "/dashboard-login/conversations/12345", PageClass::Remote, true },
    { "window.is_maximized", "main", HUB "/?tab=settings", PageClass::Remote, true },
    { "menu.set_as_macos_help_menu", "main", HUB "/a/b/c/d/e/f", PageClass::Remote, true },
    { "notification.notify", "main", "talvoro://localhost/index.html", PageClass::Local, true },
};

const Input refused_inputs[] = {
    { "notification.notify", "main", "https://example.com/dashboard-login/", PageClass::Remote, false },
    { "notification.notify", "main", "http://" TALVORO_HUB_HOST "/dashboard-login/", PageClass::Remote, false },
    { "notification.notify", "main", "https://www." TALVORO_HUB_HOST "/", PageClass::Remote, false },
    { "notification.notify", "settings", HUB "/dashboard-login/", PageClass::Remote, false },
    { "window.set_title", "main", HUB "/dashboard-login/", PageClass::Remote, false },
    { "shell.execute", "main", HUB "/", PageClass::Remote, false },
    { "ping", "main", HUB "/", PageClass::Remote, false },
    { "notification.notify", "main", "about:blank", PageClass::Remote, false },
};
// clang-format on

#undef HUB

struct Prepared {
    const tk::acl::RuleSet* rules = nullptr;
    std::vector<tk::acl::CallRequest> requests;
    std::vector<std::optional<tk::url::URL>> pages;
    size_t expected_admitted = 0;
};

// Parses every page once and checks the table's answers before anything is timed.
template<size_t N>
std::optional<std::string> prepare(const Input (&inputs)[N], Prepared& prepared)
{
    auto rules = talvoro::build_access_rules();
    if (!rules)
        return rules.error().message;
    prepared.rules = rules.value();
    prepared.pages.reserve(N);
    for (const Input& input : inputs)
        prepared.pages.push_back(tk::url::parse(input.page));
    for (size_t index = 0; index < N; ++index) {
        const Input& input = inputs[index];
        const auto& page = prepared.pages[index];
        prepared.requests.push_back({ input.call, input.window, "main", input.page_class, page ? &*page : nullptr });
        if (tk::acl::check(*prepared.rules, prepared.requests.back()).admitted() != input.admitted)
            return "the table's answer for " + std::string(input.call) + " from " + std::string(input.page)
                + " is wrong";
        prepared.expected_admitted += input.admitted;
    }
    return std::nullopt;
}

volatile size_t sink = 0;

template<size_t N>
void run_checks(benchmark::State& state, const Input (&inputs)[N])
{
    Prepared prepared;
    if (auto error = prepare(inputs, prepared)) {
        state.SkipWithError(error->c_str());
        return;
    }
    size_t admitted = 0;
    size_t allocations_before = allocation_count.load();
    for (auto _ : state) {
        for (const auto& request : prepared.requests) {
            auto decision = tk::acl::check(*prepared.rules, request);
            benchmark::DoNotOptimize(decision);
            admitted += decision.admitted();
        }
    }
    size_t allocations = allocation_count.load() - allocations_before;
    sink = admitted;
    if (admitted != prepared.expected_admitted * state.iterations()) {
        state.SkipWithError("the count of admitted calls changed while timing");
        return;
    }
    double checks = double(state.iterations()) * N;
    state.SetItemsProcessed(int64_t(checks));
    state.counters["allocations_per_check"] = benchmark::Counter(double(allocations) / checks);
}

void BM_check_admitted(benchmark::State& state)
{
    run_checks(state, admitted_inputs);
}
BENCHMARK(BM_check_admitted);

void BM_check_refused(benchmark::State& state)
{
    run_checks(state, refused_inputs);
}
BENCHMARK(BM_check_refused);

// The router's share per call: parse the frame's address, then check.
void BM_parse_and_check(benchmark::State& state)
{
    Prepared prepared;
    if (auto error = prepare(admitted_inputs, prepared)) {
        state.SkipWithError(error->c_str());
        return;
    }
    size_t admitted = 0;
    size_t bytes = 0;
    for (const Input& input : admitted_inputs)
        bytes += input.page.size();
    size_t allocations_before = allocation_count.load();
    for (auto _ : state) {
        for (const Input& input : admitted_inputs) {
            auto page = tk::url::parse(input.page);
            tk::acl::CallRequest request { input.call, input.window, "main", input.page_class,
                page ? &*page : nullptr };
            auto decision = tk::acl::check(*prepared.rules, request);
            benchmark::DoNotOptimize(decision);
            admitted += decision.admitted();
        }
    }
    size_t allocations = allocation_count.load() - allocations_before;
    sink = admitted;
    if (admitted != prepared.expected_admitted * state.iterations()) {
        state.SkipWithError("the count of admitted calls changed while timing");
        return;
    }
    double calls = double(state.iterations()) * std::size(admitted_inputs);
    state.SetItemsProcessed(int64_t(calls));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["allocations_per_call"] = benchmark::Counter(double(allocations) / calls);
}
BENCHMARK(BM_parse_and_check);

} // namespace

BENCHMARK_MAIN();
