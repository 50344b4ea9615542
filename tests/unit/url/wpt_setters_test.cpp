// setters_tests.json: the URL API setters against the web-platform-tests data (url-setters).

#include "wpt_data.h"

#include "toolkit/url/url.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace tk::url::test {
namespace {

// An attribute without an entry yields the text "<no getter ...>" rather than an error, so
// check_case reports an unknown key in the data as an ordinary mismatch.
std::string getter(const URL& url, const std::string& attribute)
{
    // Built once, on the first call. The lambdas give data members such as username and member
    // functions such as href() one common signature.
    static const std::map<std::string, std::function<std::string(const URL&)>> getters = {
        { "href", [](const URL& u) { return u.href(); } },
        { "protocol", [](const URL& u) { return u.protocol(); } },
        { "username", [](const URL& u) { return u.username; } },
        { "password", [](const URL& u) { return u.password; } },
        { "host", [](const URL& u) { return u.host_string(); } },
        { "hostname", [](const URL& u) { return u.hostname(); } },
        { "port", [](const URL& u) { return u.port_string(); } },
        { "pathname", [](const URL& u) { return u.pathname(); } },
        { "search", [](const URL& u) { return u.search(); } },
        { "hash", [](const URL& u) { return u.hash(); } },
        { "origin", [](const URL& u) { return u.origin(); } },
    };
    auto it = getters.find(attribute);
    return it == getters.end() ? "<no getter " + attribute + ">" : it->second(url);
}

// Returns false when the attribute has no setter here.
bool set(URL& url, const std::string& attribute, const std::string& value)
{
    if (attribute == "href")
        (void)url.set_href(value); // a failing href setter throws in the API: the URL stays as it was
    else if (attribute == "protocol")
        url.set_protocol(value);
    else if (attribute == "username")
        url.set_username(value);
    else if (attribute == "password")
        url.set_password(value);
    else if (attribute == "host")
        url.set_host(value);
    else if (attribute == "hostname")
        url.set_hostname(value);
    else if (attribute == "port")
        url.set_port(value);
    else if (attribute == "pathname")
        url.set_pathname(value);
    else if (attribute == "search")
        url.set_search(value);
    else if (attribute == "hash")
        url.set_hash(value);
    else
        return false;
    // True means only that a setter was called, not that it took the value. A refused value is
    // judged by comparing the URL afterwards.
    return true;
}

// Returns an empty string when the case passes, which is what Tally::record counts as a pass.
std::string check_case(const std::string& attribute, const nlohmann::json& test_case)
{
    auto url = parse(test_case["href"].get<std::string>());
    if (!url)
        return "href does not parse";
    if (!set(*url, attribute, test_case["new_value"].get<std::string>()))
        return "no setter for " + attribute;
    std::ostringstream failure;
    // Only the attributes the case lists are compared. Mismatches accumulate, so if both href and
    // port differ, the result holds two lines.
    for (const auto& [name, expected] : test_case["expected"].items()) {
        std::string actual = getter(*url, name);
        if (actual != expected.get<std::string>())
            failure << name << ": got \"" << actual << "\", expected \"" << expected.get<std::string>() << "\"\n";
    }
    return failure.str();
}

TEST(WptSetters, EveryCaseSetsAsExpected)
{
    std::string why;
    auto dir = wpt_dir(why);
    // GTEST_SKIP returns from the test body, so dir is dereferenced below only when it holds a
    // path.
    if (!dir)
        GTEST_SKIP() << why;
    auto data = load_wpt_json(*dir / "setters_tests.json");
    Tally tally { "setters_tests.json" };
    // The top level is an object keyed by attribute name, each key holding its list of cases. The
    // "comment" key names no attribute and is passed over.
    for (const auto& [attribute, cases] : data.items()) {
        if (attribute == "comment")
            continue;
        for (const auto& test_case : cases) {
            std::string name = "Setting <" + test_case["href"].get<std::string>() + ">." + attribute + " = '"
                + test_case["new_value"].get<std::string>() + "'";
            if (test_case.contains("comment"))
                name += " " + test_case["comment"].get<std::string>();
            tally.record(name, check_case(attribute, test_case));
        }
    }
    tally.print();
    // Without this, data that yields no cases would pass without testing anything.
    EXPECT_GT(tally.run, 0);
}

} // namespace
} // namespace tk::url::test
