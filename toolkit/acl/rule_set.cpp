/*
 * Turns a constant description into sorted name tables and answers look-ups in them.
 * build_rule_set compiles the three pattern lists first, because lay_out reads their sizes to
 * write ranges and positions into the entries; it then runs lay_out once for the grants and once
 * for the denials. The look-ups return views into the rule set's own vectors, so a view holds only
 * while the rule set is neither changed nor destroyed.
 */
#include "toolkit/acl/rule_set.h"

#include <algorithm>

namespace tk::acl {

namespace {

std::span<const GrantEntry> entries_of(
    const std::vector<NamedEntries>& names, const std::vector<GrantEntry>& entries, std::string_view call_name)
{
    auto found = std::lower_bound(names.begin(), names.end(), call_name,
        [](const NamedEntries& named, std::string_view name) { return std::string_view(named.call_name) < name; });
    // The search stops at the first name not less than the one asked for, which may be a different
    // name, so equality is checked as well.
    if (found == names.end() || found->call_name != call_name)
        return {};
    return std::span(entries).subspan(found->entries.first, found->entries.count);
}

// Stops at the first text that does not compile and drops what was compiled before it. On success
// the pattern at position i comes from text i; entries refer to patterns by that position.
template<typename Pattern>
Result<std::vector<Pattern>> compile_all(std::span<const std::string_view> texts)
{
    std::vector<Pattern> compiled;
    compiled.reserve(texts.size());
    for (std::string_view text : texts) {
        auto pattern = Pattern::compile(text);
        if (!pattern)
            return pattern.error();
        compiled.push_back(std::move(pattern.value()));
    }
    return compiled;
}

struct Layout {
    std::vector<NamedEntries> names;
    std::vector<GrantEntry> entries;
};

// Lays out the entries of every occurrence of every name, the occurrences of one name next to
// each other and in the order they were given, and the names sorted for the look-up.
Result<Layout> lay_out(std::span<const std::span<const std::string_view>> groups, const RuleSet& rules)
{
    struct Occurrence {
        std::string_view name;
        size_t order;
    };
    std::vector<Occurrence> occurrences;
    for (auto group : groups) {
        for (std::string_view name : group) {
            if (name.empty())
                return Error { "a call name is empty" };
            occurrences.push_back({ name, occurrences.size() });
        }
    }
    // Sorting brings equal names together, and a stable sort keeps them in the order they were
    // granted.
    std::stable_sort(occurrences.begin(), occurrences.end(),
        [](const Occurrence& a, const Occurrence& b) { return a.name < b.name; });

    IndexRange windows { 0, static_cast<uint32_t>(rules.window_patterns.size()) };
    IndexRange webviews { 0, static_cast<uint32_t>(rules.webview_patterns.size()) };
    Layout layout;
    for (const Occurrence& occurrence : occurrences) {
        // Equal names are adjacent by now, so comparing with the last name added is enough to keep
        // each name once.
        if (layout.names.empty() || layout.names.back().call_name != occurrence.name)
            layout.names.push_back(
                { std::string(occurrence.name), { static_cast<uint32_t>(layout.entries.size()), 0 } });
        if (rules.local_pages == LocalPages::Admitted)
            layout.entries.push_back({ PageClass::Local, 0, windows, webviews });
        // With local pages admitted and two remote patterns, each occurrence adds three entries:
        // local, remote 0, remote 1.
        for (size_t pattern = 0; pattern < rules.remote_patterns.size(); ++pattern)
            layout.entries.push_back({ PageClass::Remote, static_cast<uint32_t>(pattern), windows, webviews });
        NamedEntries& named = layout.names.back();
        // Counted from the name's first entry, so a repeated name extends its run: starting at 3
        // with three entries a grant, the count is 3 and then 6.
        named.entries.count = static_cast<uint32_t>(layout.entries.size()) - named.entries.first;
        // Exactly 64 entries still pass. At three entries a grant, 21 grants give 63 and the 22nd
        // fails with 66.
        if (named.entries.count > max_entries_per_call_name)
            return Error { "the call name " + named.call_name + " has more than "
                + std::to_string(max_entries_per_call_name) + " entries" };
    }
    return layout;
}

} // namespace

std::span<const GrantEntry> RuleSet::grants_of(std::string_view call_name) const
{
    return entries_of(grants, entries, call_name);
}

std::span<const GrantEntry> RuleSet::denials_of(std::string_view call_name) const
{
    return entries_of(denials, denial_entries, call_name);
}

std::span<const Glob> RuleSet::window_patterns_of(const GrantEntry& entry) const
{
    return std::span(window_patterns).subspan(entry.window_patterns.first, entry.window_patterns.count);
}

std::span<const Glob> RuleSet::webview_patterns_of(const GrantEntry& entry) const
{
    return std::span(webview_patterns).subspan(entry.webview_patterns.first, entry.webview_patterns.count);
}

Result<RuleSet> build_rule_set(const RuleSetDescription& description)
{
    RuleSet rules;
    rules.local_pages = description.local_pages;

    auto windows = compile_all<Glob>(description.window_patterns);
    if (!windows)
        return windows.error();
    rules.window_patterns = std::move(windows.value());

    auto webviews = compile_all<Glob>(description.webview_patterns);
    if (!webviews)
        return webviews.error();
    rules.webview_patterns = std::move(webviews.value());

    auto remotes = compile_all<RemotePattern>(description.remote_patterns);
    if (!remotes)
        return remotes.error();
    rules.remote_patterns = std::move(remotes.value());

    auto grants = lay_out(description.granted, rules);
    if (!grants)
        return grants.error();
    rules.grants = std::move(grants.value().names);
    rules.entries = std::move(grants.value().entries);

    // lay_out takes groups of names, so the single list of denials is wrapped as one group.
    std::span<const std::string_view> denied[] = { description.denied };
    auto denials = lay_out(denied, rules);
    if (!denials)
        return denials.error();
    rules.denials = std::move(denials.value().names);
    rules.denial_entries = std::move(denials.value().entries);
    return rules;
}

} // namespace tk::acl
