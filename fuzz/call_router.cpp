// The front of the page-to-host road: the call decoder, the page classification and the router's
// access decision, on input a page controls (the message) and input the engine reports (the frame's
// address, the labels).
//
// Input layout: the first line is the frame's address, the second the window label, the rest the
// call message. A byte of the address line picks the internal page address, so that both the
// Linux and the Windows forms of local pages are reached.
//
// Invariants:
// - nothing crashes, leaks or reads out of bounds;
// - a name the rule set does not grant is refused, and so is any call from a window other than
//   `main`;
// - an admitted call from a remote page comes from https on the hub host with the default port;
// - the decision agrees with itself (admitted exactly when some entry admitted it, or unchecked only
//   for a local page's application operation).

#include "config/access_rules.h"
#include "toolkit/acl/decide.h"
#include "toolkit/internal_address.h"
#include "toolkit/router.h"
#include "toolkit/url/url.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view name, std::string_view page)
{
    std::fprintf(stderr, "invariant broken: %s (call \"%.*s\", page \"%.*s\")\n", what, int(name.size()), name.data(),
        int(page.size()), page.data());
    std::abort();
}

const std::set<std::string_view>& granted_names()
{
    static const std::set<std::string_view> names = [] {
        std::set<std::string_view> all;
        for (auto group : talvoro::granted_operation_groups)
            all.insert(group.begin(), group.end());
        return all;
    }();
    return names;
}

std::string_view take_line(std::string_view& rest)
{
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

void check_one(const tk::acl::RuleSet& rules, std::string_view name, std::string_view window, std::string_view page,
    const tk::InternalAddress& internal)
{
    auto parsed = tk::url::parse(page);
    tk::PageClass page_class = internal.classify(parsed ? &*parsed : nullptr);
    tk::acl::CallSite site { window, "main", page_class, parsed ? &*parsed : nullptr };
    tk::acl::Decision decision = tk::acl::decide(&rules, site, name);

    if (decision.verdict() == tk::acl::Verdict::LocalApplicationOperation) {
        if (page_class != tk::PageClass::Local || name.find('.') != std::string_view::npos)
            fail("an unchecked admission that is not a local page's application operation", name, page);
        return;
    }
    if (decision.admitted() != (decision.admitting_count() > 0))
        fail("admitted without an admitting entry", name, page);
    if (!decision.admitted())
        return;
    if (!granted_names().contains(name))
        fail("a name the rules do not grant was admitted", name, page);
    if (window != talvoro::main_window_label_pattern)
        fail("a window other than main was admitted", name, page);
    if (page_class == tk::PageClass::Remote) {
        if (!parsed || parsed->scheme != "https" || !parsed->host || parsed->host->serialize() != TALVORO_HUB_HOST
            || parsed->port)
            fail("a remote page off the hub origin was admitted", name, page);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Longer inputs only make the JSON parser slower, not the check more interesting.
    if (size > 8192)
        return 0;
    static const tk::acl::RuleSet* rules = [] {
        auto built = talvoro::build_access_rules();
        if (!built) {
            std::fprintf(stderr, "the access rules do not build: %s\n", built.error().message.c_str());
            std::abort();
        }
        return built.value();
    }();

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view page = take_line(rest);
    std::string_view window = take_line(rest);
    std::string_view message = rest;
    static const tk::InternalAddress windows_internal("http://talvoro.localhost");
    static const tk::InternalAddress linux_internal("talvoro://localhost");
    const tk::InternalAddress& internal
        = !page.empty() && (static_cast<unsigned char>(page.back()) & 1) ? windows_internal : linux_internal;

    // The message as a call, the way pages send them.
    auto call = tk::decode_call(message);
    if (call) {
        if (call->name.empty())
            fail("the decoder let an empty name through", call->name, page);
        check_one(*rules, call->name, window, page, internal);
    }
    // And the raw message as a name, to reach names that JSON escaping would make rare.
    check_one(*rules, message, window, page, internal);
    return 0;
}
