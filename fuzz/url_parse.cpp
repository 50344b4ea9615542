// libFuzzer target for the URL parser (toolkit/url).
//
// The input is parsed on its own and against a few bases; a second line, when there is one, is
// parsed against the first. Every result must serialize to an href that parses back to the same
// href (the URL Standard's serializer is meant to round-trip), every getter must run, a listener
// on validation errors must not change the outcome, and the setters must keep that property.

#include "toolkit/url/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Long inputs add nothing the parser does not already do on short ones, and slow the search down.
constexpr std::size_t max_input = 4096;

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b)
{
    std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()), a.data(),
        static_cast<int>(b.size()), b.data());
    std::abort();
}

void ignore(std::string_view, void*)
{
}

void check_round_trip(const tk::url::URL& url)
{
    const std::string href = url.href();
    auto again = tk::url::parse(href);
    if (!again)
        fail("href does not parse again", href, "");
    if (again->href() != href)
        fail("href is not stable", href, again->href());
    // The getters agree with href: it starts with the protocol, the hostname starts the host,
    // and href ends with the hash.
    const std::string protocol = url.protocol();
    if (href.compare(0, protocol.size(), protocol) != 0)
        fail("href does not start with the protocol", href, protocol);
    const std::string host = url.host_string();
    const std::string hostname = url.hostname();
    if (host.compare(0, hostname.size(), hostname) != 0)
        fail("host does not start with the hostname", host, hostname);
    const std::string hash = url.hash();
    if (href.size() < hash.size() || href.compare(href.size() - hash.size(), hash.size(), hash) != 0)
        fail("href does not end with the hash", href, hash);
    const std::string rest = url.port_string() + url.pathname() + url.search() + url.origin();
    (void)rest;
}

enum class TrySetters { No, Yes };

void exercise(std::string_view input, const tk::url::URL* base, TrySetters try_setters)
{
    auto url = tk::url::parse(input, base);
    auto with_hook = tk::url::parse(input, base, ignore, nullptr);
    if (url.has_value() != with_hook.has_value() || (url && url->href() != with_hook->href()))
        fail("a validation hook changed the result", input, "");
    if (!url)
        return;
    check_round_trip(*url);
    if (try_setters == TrySetters::No)
        return;

    // Each setter, with the input as the new value, must leave a URL that still round-trips.
    using Setter = void (tk::url::URL::*)(std::string_view);
    static constexpr Setter setters[] = {
        &tk::url::URL::set_protocol,
        &tk::url::URL::set_username,
        &tk::url::URL::set_password,
        &tk::url::URL::set_host,
        &tk::url::URL::set_hostname,
        &tk::url::URL::set_port,
        &tk::url::URL::set_pathname,
        &tk::url::URL::set_search,
        &tk::url::URL::set_hash,
    };
    for (Setter setter : setters) {
        tk::url::URL copy = *url;
        (copy.*setter)(input.substr(0, 64));
        check_round_trip(copy);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > max_input)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    static const tk::url::URL bases[] = {
        *tk::url::parse("https://hub.talvoro.it/dashboard-login/?a=1#f"),
        *tk::url::parse("file:///C:/dir/file"),
        *tk::url::parse("sc://host/a/b"),
        *tk::url::parse("sc:opaque"),
    };
    // The setters run once per input: with a base they would only repeat the same work.
    exercise(input, nullptr, TrySetters::Yes);
    for (const auto& base : bases)
        exercise(input, &base, TrySetters::No);

    if (auto newline = input.find('\n'); newline != std::string_view::npos) {
        if (auto base = tk::url::parse(input.substr(0, newline)))
            exercise(input.substr(newline + 1), &*base, TrySetters::No);
    }
    return 0;
}
