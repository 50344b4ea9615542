#include "toolkit/acl/check.h"

#include <optional>

namespace tk::acl {

namespace {

bool any_matches(std::span<const Glob> patterns, std::string_view label)
{
    for (const Glob& pattern : patterns) {
        if (pattern.matches(label))
            return true;
    }
    return false;
}

// Asks each remote pattern at most once per check: a name granted twice has the same pattern in
// two entries.
class RemoteMatches {
public:
    RemoteMatches(const RuleSet& rules, const url::URL* page_url)
        : m_rules(rules)
        , m_page_url(page_url)
    {
    }

    bool matches(uint32_t pattern)
    {
        if (!m_page_url || pattern >= m_rules.remote_patterns.size())
            return false;
        if (pattern != m_last_pattern) {
            m_last_pattern = pattern;
            m_last_result = m_rules.remote_patterns[pattern].matches(*m_page_url);
        }
        return m_last_result;
    }

private:
    const RuleSet& m_rules;
    const url::URL* m_page_url;
    uint32_t m_last_pattern = UINT32_MAX;
    bool m_last_result = false;
};

// The page class matches when the entry admits local pages and the page is local, or when the
// entry carries an address pattern and the page is remote with an address that matches it. The
// labels match when a web view pattern matches the web view's label or a window pattern the
// window's label.
bool entry_fits(const RuleSet& rules, const GrantEntry& entry, const CallRequest& request, RemoteMatches& remote)
{
    bool labels = any_matches(rules.webview_patterns_of(entry), request.webview_label)
        || any_matches(rules.window_patterns_of(entry), request.window_label);
    if (!labels)
        return false;
    switch (entry.page_class) {
    case PageClass::Local:
        return request.page_class == PageClass::Local;
    case PageClass::Remote:
        return request.page_class == PageClass::Remote && remote.matches(entry.remote_pattern);
    }
    return false;
}

} // namespace

Decision check(const RuleSet& rules, const CallRequest& request)
{
    RemoteMatches remote(rules, request.page_url);

    // 1. Take the grant entries of the call name. None: refuse.
    std::span<const GrantEntry> entries = rules.grants_of(request.call_name);
    if (entries.empty())
        return Decision::refused(Verdict::NoGrant);

    // 2. Keep the entries whose page class and labels fit the call.
    uint64_t admitting = 0;
    for (size_t index = 0; index < entries.size() && index < max_entries_per_call_name; ++index) {
        if (entry_fits(rules, entries[index], request, remote))
            admitting |= uint64_t(1) << index;
    }

    // 3. If none remains, refuse.
    if (admitting == 0)
        return Decision::refused(Verdict::NoMatchingEntry);

    // A denial that fits the call overrides every grant.
    for (const GrantEntry& denial : rules.denials_of(request.call_name)) {
        if (entry_fits(rules, denial, request, remote))
            return Decision::refused(Verdict::Denied);
    }
    return Decision::admission(entries, admitting);
}

} // namespace tk::acl
