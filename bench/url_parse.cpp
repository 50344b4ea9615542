// Benchmarks for toolkit/url: parsing the addresses the access check sees (hub pages with
// queries and fragments), plus IPv6, IDN and relative references, and serializing them back.

#include "toolkit/url/url.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view addresses[] = {
    "https://hub.talvoro.it/dashboard-login/",
    "https://hub.talvoro.it/wp-admin/admin-ajax.php",
    "https://hub.talvoro.it/chat/?conversation=1842&page=3#message-77",
    "https://hub.talvoro.it/wp-admin/admin-ajax.php?action=tlvh_check_new_messages&nonce=4f3a9c",
    "https://hub.talvoro.it:443/dashboard-login/../chat/./list?sort=desc",
    "http://talvoro.localhost/index.html",
    "talvoro://localhost/index.html",
    "https://evil.example/phish?u=https://hub.talvoro.it/",
    "https://user:secret@hub.talvoro.it/private/",
    "http://[2001:db8:85a3::8a2e:370:7334]:8080/api/v1/items?id=5",
    "http://192.168.1.20:3000/health",
    "https://b\xC3\xBC"
    "cher.example/katalog?q=stra\xC3\x9F"
    "e",
    "https://\xE6\x97\xA5\xE6\x9C\xAC.example/%E3%83%86%E3%82%B9%E3%83%88",
    "about:blank",
    "data:text/html,%3Cp%3Eciao%3C/p%3E",
    "file:///home/operator/Documents/report.pdf",
};

constexpr std::string_view relative_references[] = {
    "../chat/?conversation=9",
    "/dashboard-login/",
    "admin-ajax.php",
    "?page=2",
    "#top",
    "//cdn.example/lib.js",
};

std::size_t total_bytes(const std::string_view* begin, const std::string_view* end)
{
    std::size_t bytes = 0;
    for (auto it = begin; it != end; ++it)
        bytes += it->size();
    return bytes;
}

void BM_ParseAddresses(benchmark::State& state)
{
    std::size_t parsed = 0;
    for (auto input : addresses)
        parsed += tk::url::parse(input).has_value() ? 1 : 0;
    if (parsed != std::size(addresses)) {
        state.SkipWithError("an address of the table does not parse");
        return;
    }
    for (auto _ : state) {
        for (auto input : addresses) {
            auto url = tk::url::parse(input);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(addresses)));
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * total_bytes(std::begin(addresses), std::end(addresses))));
}
BENCHMARK(BM_ParseAddresses);

// The common case on its own: one hub page address, as the access check parses it per call.
void BM_ParseHubPage(benchmark::State& state)
{
    constexpr std::string_view input = "https://hub.talvoro.it/chat/?conversation=1842&page=3#message-77";
    for (auto _ : state) {
        auto url = tk::url::parse(input);
        benchmark::DoNotOptimize(url);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseHubPage);

void BM_ParseRelative(benchmark::State& state)
{
    auto base = tk::url::parse("https://hub.talvoro.it/wp-admin/admin-ajax.php?action=x");
    if (!base) {
        state.SkipWithError("base does not parse");
        return;
    }
    for (auto _ : state) {
        for (auto input : relative_references) {
            auto url = tk::url::parse(input, &*base);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(relative_references)));
    state.SetBytesProcessed(static_cast<int64_t>(
        state.iterations() * total_bytes(std::begin(relative_references), std::end(relative_references))));
}
BENCHMARK(BM_ParseRelative);

void BM_Href(benchmark::State& state)
{
    std::vector<tk::url::URL> urls;
    for (auto input : addresses) {
        if (auto url = tk::url::parse(input))
            urls.push_back(std::move(*url));
    }
    if (urls.size() != std::size(addresses)) {
        state.SkipWithError("an address of the table does not parse");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& url : urls) {
            auto href = url.href();
            bytes += href.size();
            benchmark::DoNotOptimize(href);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Href);

} // namespace
