#pragma once

// The access rule set: which page calls the host runs. It is assembled once, at start-up, from
// a description of constant data, and only read afterwards; every check reads it without taking
// a lock or allocating.
//
// Shape, for a fast check: the call names are kept sorted, each with a run of grant entries in
// one flat list; an entry refers to its label patterns and its address pattern by position in
// the rule set's own pattern lists.

#include "toolkit/acl/glob.h"
#include "toolkit/acl/remote_pattern.h"
#include "toolkit/page_class.h"
#include "toolkit/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tk::acl {

enum class LocalPages : uint8_t { Refused, Admitted };

// A run of items in one of the rule set's lists.
struct IndexRange {
    uint32_t first = 0;
    uint32_t count = 0;

    bool operator==(const IndexRange&) const = default;
};

struct GrantEntry {
    // Which pages the entry admits: the host's own local pages, or remote pages whose address matches
    // one address pattern.
    PageClass page_class = PageClass::Local;
    // Position in RuleSet::remote_patterns; used by Remote entries alone.
    uint32_t remote_pattern = 0;
    IndexRange window_patterns; // in RuleSet::window_patterns
    IndexRange webview_patterns; // in RuleSet::webview_patterns
};

// One call name and its entries (a run of RuleSet::entries).
struct NamedEntries {
    std::string call_name;
    IndexRange entries;
};

// Every entry of one call name must fit in one decision (see Decision).
inline constexpr size_t max_entries_per_call_name = 64;

struct RuleSet {
    std::vector<Glob> window_patterns;
    std::vector<Glob> webview_patterns;
    LocalPages local_pages = LocalPages::Refused;
    std::vector<RemotePattern> remote_patterns;

    // Sorted by call name, each name once; the entries of a name granted twice are there twice.
    std::vector<NamedEntries> grants;
    std::vector<GrantEntry> entries;
    // Denials have the same shape; a call that one of them matches is refused whatever the grants
    // say. They have their own entry list.
    std::vector<NamedEntries> denials;
    std::vector<GrantEntry> denial_entries;

    // The grant entries of a call name, empty when it has none; found without allocating.
    [[nodiscard]] std::span<const GrantEntry> grants_of(std::string_view call_name) const;
    [[nodiscard]] std::span<const GrantEntry> denials_of(std::string_view call_name) const;

    std::span<const Glob> window_patterns_of(const GrantEntry& entry) const;
    std::span<const Glob> webview_patterns_of(const GrantEntry& entry) const;
};

// What a rule set is assembled from: texts that are constant data of the program.
struct RuleSetDescription {
    std::span<const std::string_view> window_patterns;
    std::span<const std::string_view> webview_patterns;
    LocalPages local_pages = LocalPages::Refused;
    std::span<const std::string_view> remote_patterns;
    // Groups of call names, granted in this order. A name may be granted more than once; each
    // grant adds its entries again, which changes no decision.
    std::span<const std::span<const std::string_view>> granted;
    std::span<const std::string_view> denied;
};

// Compiles every pattern and lays out the entries: for every grant one entry for local pages
// (when they are admitted), then one for each remote pattern, in that order. Fails on a pattern
// that does not compile, an empty call name, or a name with more than max_entries_per_call_name
// entries.
[[nodiscard]] Result<RuleSet> build_rule_set(const RuleSetDescription& description);

} // namespace tk::acl
