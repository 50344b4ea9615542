#pragma once

// The access check: given who calls which operation from which page, admitted or refused.

#include "toolkit/acl/rule_set.h"
#include "toolkit/page_class.h"
#include "toolkit/url/url.h"

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace tk::acl {

// The facts of one call. Everything but the call name comes from the engine or the host's own
// bookkeeping, never from the page.
struct CallRequest {
    std::string_view call_name;
    std::string_view window_label;
    std::string_view webview_label;
    PageClass page_class = PageClass::Remote;
    // The calling frame's address; null when it did not parse. Read for remote pages alone.
    const url::URL* page_url = nullptr;
};

enum class Verdict : uint8_t {
    Admitted,
    LocalApplicationOperation, // a local page's application operation, admitted without a check
    NoGrant, // the call name has no grant entries
    NoMatchingEntry, // it has entries, but none fits the page and the labels
    Denied, // a denial of the call name fits
};

// The answer of one check. It refers into the rule set, which outlives it, and allocates nothing:
// the entries of the call name are a span, the ones that admitted the call a bit mask over it.
class Decision {
public:
    static Decision refused(Verdict verdict) { return Decision(verdict, {}, 0); }
    static Decision unchecked_local() { return Decision(Verdict::LocalApplicationOperation, {}, 0); }
    static Decision admission(std::span<const GrantEntry> entries, uint64_t admitting)
    {
        return Decision(Verdict::Admitted, entries, admitting);
    }

    [[nodiscard]] bool admitted() const
    {
        return m_verdict == Verdict::Admitted || m_verdict == Verdict::LocalApplicationOperation;
    }
    Verdict verdict() const { return m_verdict; }

    // The grant entries of the call name; admitted_by() tells which of them
    // admitted the call.
    std::span<const GrantEntry> entries() const { return m_entries; }
    bool admitted_by(size_t index) const { return index < 64 && (m_admitting >> index) & 1; }
    size_t admitting_count() const { return static_cast<size_t>(std::popcount(m_admitting)); }

private:
    Decision(Verdict verdict, std::span<const GrantEntry> entries, uint64_t admitting)
        : m_verdict(verdict)
        , m_entries(entries)
        , m_admitting(admitting)
    {
    }

    Verdict m_verdict;
    std::span<const GrantEntry> m_entries;
    uint64_t m_admitting;
};

// Allocates nothing and takes no lock; the rule set is only read.
[[nodiscard]] Decision check(const RuleSet& rules, const CallRequest& request);

} // namespace tk::acl
