// The shape of the program's rule set, and how a rule set is assembled.

#include "config/access_rules.h"
#include "toolkit/acl/check.h"
#include "toolkit/acl/rule_set.h"
#include "toolkit/builtins.h"
#include "toolkit/url/url.h"

#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using tk::PageClass;
using tk::acl::Verdict;

// When building fails, this records a test failure and still returns a valid reference, to an
// empty static set, so the calling test goes on to fail in its own checks. On success the
// reference points into the built set after the local result is gone, so that set has to outlive
// this call; BuiltOnce below checks that repeated calls give the same one.
const tk::acl::RuleSet& program_rules()
{
    auto rules = talvoro::build_access_rules();
    if (!rules)
        ADD_FAILURE() << rules.error().message;
    static tk::acl::RuleSet empty;
    return rules ? **rules : empty;
}

// Counts how often each name occurs across all groups. The map also gives the distinct names in
// sorted order, which the tests below use as the list of granted operations.
std::map<std::string, int> granted_counts()
{
    std::map<std::string, int> counts;
    for (auto group : talvoro::granted_operation_groups) {
        for (std::string_view name : group)
            ++counts[std::string(name)];
    }
    return counts;
}

// The sizes add up to 115 grants, repeats included. The other tests depend on that sum: 110
// distinct names plus 5 granted a second time. Adding an operation therefore changes a size here,
// the distinct count in GrantsEveryOperationOnceOrTwice and the total of entries further down.
TEST(ProgramRules, GroupSizes)
{
    std::vector<size_t> sizes;
    for (auto group : talvoro::granted_operation_groups)
        sizes.push_back(group.size());
    // Notification interface, the bridge's three again, then app, event, image, menu, path,
    // resources, tray, web view, window, and show and hide again.
    EXPECT_EQ(sizes, (std::vector<size_t> { 16, 3, 8, 4, 5, 22, 8, 1, 12, 4, 30, 2 }));
}

TEST(ProgramRules, NamesAreDistinctWithinEachGroupAndInOurStyle)
{
    // Lower-case letters, one dot, then lower-case letters and underscores. A digit, a capital or
    // a second dot fails.
    const std::regex style("^[a-z]+\\.[a-z_]+$");
    for (auto group : talvoro::granted_operation_groups) {
        // A new set for each group, because a name may come back in another group; it may not come
        // back in the same one.
        std::set<std::string_view> seen;
        // The first name decides the interface of the whole group: from "window.show" this takes
        // "window", and the other names must start with the same part. It needs a group that is
        // not empty, which the sizes in GroupSizes confirm.
        std::string_view interface_name = group.front().substr(0, group.front().find('.'));
        for (std::string_view name : group) {
            EXPECT_TRUE(std::regex_match(std::string(name), style)) << name;
            EXPECT_TRUE(seen.insert(name).second) << name << " twice in one group";
            EXPECT_EQ(name.substr(0, name.find('.')), interface_name) << name << " in the group of " << interface_name;
            // The style expression lets an underscore stand anywhere after the dot, so a trailing
            // one and a double one are ruled out separately.
            EXPECT_FALSE(name.ends_with('_')) << name;
            EXPECT_EQ(name.find("__"), std::string_view::npos) << name;
        }
    }
}

// Collecting the names with a count of exactly 2 pins which operations repeat, and the upper bound
// catches a third grant, which that set alone would miss.
TEST(ProgramRules, GrantsEveryOperationOnceOrTwice)
{
    auto counts = granted_counts();
    EXPECT_EQ(counts.size(), 110u);
    std::set<std::string> twice;
    for (const auto& [name, count] : counts) {
        if (count == 2)
            twice.insert(name);
        EXPECT_LE(count, 2) << name;
    }
    // The three the bridge script uses and the two window operations, granted again by name.
    EXPECT_EQ(twice,
        (std::set<std::string> { "notification.is_permission_granted", "notification.notify",
            "notification.request_permission", "window.hide", "window.show" }));
}

// Fixes the fields of the program's rule set that do not depend on the operation names. The sizes
// are asserted before element 0 is read. The host comes from a macro that must expand to a string
// literal, since it is joined to its neighbours at compile time.
TEST(ProgramRules, Data)
{
    const tk::acl::RuleSet& rules = program_rules();
    ASSERT_EQ(rules.window_patterns.size(), 1u);
    EXPECT_EQ(rules.window_patterns[0].text(), "main");
    EXPECT_TRUE(rules.window_patterns[0].is_literal());
    EXPECT_TRUE(rules.webview_patterns.empty());
    EXPECT_EQ(rules.local_pages, tk::acl::LocalPages::Admitted);
    ASSERT_EQ(rules.remote_patterns.size(), 1u);
    EXPECT_EQ(rules.remote_patterns[0].text(), "https://" TALVORO_HUB_HOST "/*");
    EXPECT_EQ(talvoro::hub_page_pattern(), "https://" TALVORO_HUB_HOST "/*");
    EXPECT_TRUE(rules.denials.empty());
    EXPECT_TRUE(rules.denial_entries.empty());
}

// One grant of a name makes two entries, local then remote, because there is one remote pattern
// and local pages are admitted. A name granted twice has four: local, remote, local, remote.
TEST(ProgramRules, EveryGrantHasALocalThenARemoteEntryPerTimeItIsGranted)
{
    const tk::acl::RuleSet& rules = program_rules();
    auto counts = granted_counts();
    ASSERT_EQ(rules.grants.size(), counts.size());
    size_t total = 0;
    for (const auto& [name, count] : counts) {
        auto entries = rules.grants_of(name);
        ASSERT_EQ(entries.size(), size_t(2 * count)) << name;
        total += entries.size();
        for (size_t index = 0; index < entries.size(); ++index) {
            const auto& entry = entries[index];
            // Even positions are local and odd ones remote, which follows from adding the pair
            // once per grant.
            EXPECT_EQ(entry.page_class, index % 2 == 0 ? PageClass::Local : PageClass::Remote)
                << name << " entry " << index;
            // Local entries hold index 0 here too, so the index by itself does not tell whether an
            // entry is for a remote page; page_class does.
            EXPECT_EQ(entry.remote_pattern, 0u);
            ASSERT_EQ(rules.window_patterns_of(entry).size(), 1u);
            EXPECT_EQ(rules.window_patterns_of(entry)[0].text(), "main");
            EXPECT_TRUE(rules.webview_patterns_of(entry).empty());
        }
    }
    // The entries found by name add up to the whole list, so no entry is left without a granted
    // name and none is counted under two. The next line gives the number: 2 entries for each of
    // 115 grants is 230.
    EXPECT_EQ(total, rules.entries.size());
    EXPECT_EQ(total, 2u * 115u);
}

TEST(ProgramRules, BuiltOnce)
{
    auto first = talvoro::build_access_rules();
    auto second = talvoro::build_access_rules();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.value(), second.value());
}

// Every operation the toolkit implements must be granted under the name the rule set knows, or
// pages could never reach it.
TEST(ProgramRules, GrantsEveryBuiltinOperation)
{
    // The full name is the plugin's name, a dot and the operation's name. The check runs one way:
    // it finds an implemented operation without a grant, but not a granted name without an
    // implementation.
    auto counts = granted_counts();
    for (const tk::Plugin& plugin : tk::builtin_plugins()) {
        for (const auto& [operation, handler] : plugin.operations)
            EXPECT_TRUE(counts.contains(plugin.name + "." + operation)) << plugin.name << "." << operation;
    }
}

// Each granted operation, from each kind of page.
class EveryGrantedOperation : public testing::TestWithParam<std::string> { };

// The two admitted calls come first; the three after them change one thing at a time, the site or
// the window. The webview label stays "main" throughout, and since the program has no webview
// patterns, that label cannot make up for a wrong window.
TEST_P(EveryGrantedOperation, AdmittedFromHubAndLocalPagesOfMainAlone)
{
    const tk::acl::RuleSet& rules = program_rules();
    const std::string& name = GetParam();
    auto hub = tk::url::parse("https://" TALVORO_HUB_HOST "/dashboard-login/");
    auto other = tk::url::parse("https://example.com/");
    auto local = tk::url::parse("talvoro://localhost/");
    // The requests below take the address of each parsed URL, so all three must have parsed before
    // this point.
    ASSERT_TRUE(hub && other && local);

    EXPECT_TRUE(tk::acl::check(rules, { name, "main", "main", PageClass::Remote, &*hub }).admitted());
    EXPECT_TRUE(tk::acl::check(rules, { name, "main", "main", PageClass::Local, &*local }).admitted());
    EXPECT_EQ(tk::acl::check(rules, { name, "main", "main", PageClass::Remote, &*other }).verdict(),
        Verdict::NoMatchingEntry);
    EXPECT_EQ(
        tk::acl::check(rules, { name, "other", "main", PageClass::Remote, &*hub }).verdict(), Verdict::NoMatchingEntry);
    EXPECT_EQ(tk::acl::check(rules, { name, "other", "main", PageClass::Local, &*local }).verdict(),
        Verdict::NoMatchingEntry);
}

// Called while the tests are being registered, before any test runs. Each name becomes a test of
// its own.
std::vector<std::string> all_granted_names()
{
    std::vector<std::string> names;
    for (const auto& [name, count] : granted_counts())
        names.push_back(name);
    return names;
}

// A test name may hold letters, digits and underscores, so "window.show" becomes "window_show".
// Names stay distinct because the part before the dot has no underscore, so the first underscore
// marks where the dot was.
std::string operation_test_name(const testing::TestParamInfo<std::string>& row)
{
    std::string test_name = row.param;
    for (char& c : test_name) {
        if (c == '.')
            c = '_';
    }
    return test_name;
}

INSTANTIATE_TEST_SUITE_P(Names, EveryGrantedOperation, testing::ValuesIn(all_granted_names()), operation_test_name);

// Assembling a rule set from a description.

constexpr std::string_view main_only[] = { "main" };
constexpr std::string_view hub_only[] = { "https://hub.test/*" };

// Builds a small rule set from the parts a test cares about. The defaults describe window "main",
// one remote site, admitted local pages, no denials and no webview patterns, so one granted name
// gives one local and one remote entry.
tk::Result<tk::acl::RuleSet> build(std::span<const std::span<const std::string_view>> granted,
    std::span<const std::string_view> denied = {}, std::span<const std::string_view> windows = main_only,
    std::span<const std::string_view> remotes = hub_only, tk::acl::LocalPages local = tk::acl::LocalPages::Admitted,
    std::span<const std::string_view> webviews = {})
{
    // The members are filled by position, in another order than this function's parameters.
    // Windows, webviews, remotes and denied names share one type, so exchanging two of them would
    // still compile.
    return tk::acl::build_rule_set({ windows, webviews, local, remotes, granted, denied });
}

// The name "a.one" is in both groups and out of order in the first. The result must list it once,
// with 2 grants times 2 entries, which is 4.
TEST(BuildRuleSet, NamesAreSortedAndEntriesOfARepeatedNameAdjacent)
{
    constexpr std::string_view first[] = { "b.two", "a.one" };
    constexpr std::string_view second[] = { "a.one", "c.three" };
    const std::span<const std::string_view> groups[] = { first, second };
    auto rules = build(groups);
    ASSERT_TRUE(rules) << rules.error().message;
    std::vector<std::string> names;
    for (const auto& grant : rules->grants)
        names.push_back(grant.call_name);
    EXPECT_EQ(names, (std::vector<std::string> { "a.one", "b.two", "c.three" }));
    EXPECT_EQ(rules->grants_of("a.one").size(), 4u);
    EXPECT_EQ(rules->grants_of("b.two").size(), 2u);
    // Lookup needs the exact name: neither a shorter beginning nor a longer continuation of
    // "a.one" may find it.
    EXPECT_TRUE(rules->grants_of("a.on").empty());
    EXPECT_TRUE(rules->grants_of("a.one.").empty());
}

// With two sites and local pages refused, one name gives two remote entries, numbered in the order
// the sites were given.
TEST(BuildRuleSet, OneRemoteEntryPerPatternAndNoLocalEntryWhenLocalPagesAreRefused)
{
    constexpr std::string_view names[] = { "x.y" };
    const std::span<const std::string_view> groups[] = { names };
    constexpr std::string_view two_sites[] = { "https://a.test/*", "https://b.test/*" };
    auto rules = build(groups, {}, main_only, two_sites, tk::acl::LocalPages::Refused);
    ASSERT_TRUE(rules) << rules.error().message;
    auto entries = rules->grants_of("x.y");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].page_class, PageClass::Remote);
    EXPECT_EQ(entries[0].remote_pattern, 0u);
    EXPECT_EQ(entries[1].page_class, PageClass::Remote);
    EXPECT_EQ(entries[1].remote_pattern, 1u);

    auto b = tk::url::parse("https://b.test/");
    auto local = tk::url::parse("talvoro://localhost/");
    auto decision = tk::acl::check(*rules, { "x.y", "main", "", PageClass::Remote, &*b });
    ASSERT_TRUE(decision.admitted());
    // The index counts within the entries of the called name. The page is on b.test, so entry 0,
    // for a.test, does not admit it and entry 1 does.
    EXPECT_FALSE(decision.admitted_by(0));
    EXPECT_TRUE(decision.admitted_by(1));
    EXPECT_EQ(decision.admitting_count(), 1u);
    // No local entry was made, so a call from a local page finds nothing to match; it is not a
    // denial.
    EXPECT_EQ(
        tk::acl::check(*rules, { "x.y", "main", "", PageClass::Local, &*local }).verdict(), Verdict::NoMatchingEntry);
}

// An entry applies when the window label or the webview label matches. The first call passes by
// "panel-1" in a foreign window, the second by window "main" with a foreign webview, and the third
// matches neither.
TEST(BuildRuleSet, WebviewPatternAdmitsInAnyWindow)
{
    constexpr std::string_view names[] = { "x.y" };
    const std::span<const std::string_view> groups[] = { names };
    constexpr std::string_view panels[] = { "panel-*" };
    auto rules = build(groups, {}, main_only, hub_only, tk::acl::LocalPages::Admitted, panels);
    ASSERT_TRUE(rules) << rules.error().message;
    auto hub = tk::url::parse("https://hub.test/");
    EXPECT_TRUE(tk::acl::check(*rules, { "x.y", "other", "panel-1", PageClass::Remote, &*hub }).admitted());
    EXPECT_TRUE(tk::acl::check(*rules, { "x.y", "main", "other", PageClass::Remote, &*hub }).admitted());
    EXPECT_FALSE(tk::acl::check(*rules, { "x.y", "other", "other", PageClass::Remote, &*hub }).admitted());
}

// The name "x.z" is granted as well as denied. Its verdict must be Denied, which tells it apart
// from a name that simply has no matching entry; "x.y" shows that the denial does not spread to
// its neighbour.
TEST(BuildRuleSet, DenialOverridesGrant)
{
    constexpr std::string_view names[] = { "x.y", "x.z" };
    const std::span<const std::string_view> groups[] = { names };
    constexpr std::string_view denied[] = { "x.z" };
    auto rules = build(groups, denied);
    ASSERT_TRUE(rules) << rules.error().message;
    auto hub = tk::url::parse("https://hub.test/");
    EXPECT_TRUE(tk::acl::check(*rules, { "x.y", "main", "", PageClass::Remote, &*hub }).admitted());
    EXPECT_EQ(tk::acl::check(*rules, { "x.z", "main", "", PageClass::Remote, &*hub }).verdict(), Verdict::Denied);
}

// Each row spoils one value and keeps the others valid, so the failure can be put down to that
// value.
struct BuildErrorCase {
    const char* name;
    std::string_view window_pattern;
    std::string_view remote_pattern;
    std::string_view call_name;
    int times_granted;
};

const BuildErrorCase build_error_cases[] = {
    { "bad_window_pattern", "main[", "https://hub.test/*", "x.y", 1 },
    { "bad_remote_pattern", "main", "https://hub.test/(", "x.y", 1 },
    { "remote_pattern_without_scheme", "main", "hub.test", "x.y", 1 },
    { "empty_call_name", "main", "https://hub.test/*", "", 1 },
    // 33 grants of one name are 66 entries, more than one decision can tell apart.
    { "too_many_entries_for_one_name", "main", "https://hub.test/*", "x.y", 33 },
};

class BuildRuleSetError : public testing::TestWithParam<BuildErrorCase> { };

TEST_P(BuildRuleSetError, Fails)
{
    const BuildErrorCase& row = GetParam();
    std::string_view windows[] = { row.window_pattern };
    std::string_view remotes[] = { row.remote_pattern };
    std::string_view names[] = { row.call_name };
    // Repeats the same one-name group as often as the row asks. All copies view the local array
    // above, which lives until the test ends.
    std::vector<std::span<const std::string_view>> groups(static_cast<size_t>(row.times_granted), names);
    auto rules = build(groups, {}, windows, remotes);
    ASSERT_FALSE(rules);
    EXPECT_FALSE(rules.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, BuildRuleSetError, testing::ValuesIn(build_error_cases), test_support::RowName());

// The largest number of grants that fits: 32 times 2 entries is 64, with indexes 0 to 63. The
// remote half admits the hub page, so 32 entries count, and the last of them is index 63. Index 64
// is past the end and must answer false.
TEST(BuildRuleSet, ThirtyTwoGrantsOfOneNameStillFit)
{
    constexpr std::string_view names[] = { "x.y" };
    std::vector<std::span<const std::string_view>> groups(32, names);
    auto rules = build(groups);
    ASSERT_TRUE(rules) << rules.error().message;
    auto hub = tk::url::parse("https://hub.test/");
    auto decision = tk::acl::check(*rules, { "x.y", "main", "", PageClass::Remote, &*hub });
    ASSERT_TRUE(decision.admitted());
    EXPECT_EQ(decision.admitting_count(), 32u);
    EXPECT_TRUE(decision.admitted_by(63));
    EXPECT_FALSE(decision.admitted_by(64));
}

} // namespace
