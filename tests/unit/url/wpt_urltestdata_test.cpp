// urltestdata.json: the URL parser against the web-platform-tests data, checked the way the WPT
// harness checks it (url-constructor, url-origin, failure: as a base and through the href setter).

#include "wpt_data.h"

#include "toolkit/url/form_urlencoded.h"
#include "toolkit/url/url.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tk::url::test {
namespace {

std::string row_name(const nlohmann::json& row)
{
    std::string name = "Parsing: <" + row["input"].get<std::string>() + "> ";
    if (row["base"].is_null())
        name += "without base";
    else
        name += "against <" + row["base"].get<std::string>() + ">";
    return name;
}

std::string check_row(const nlohmann::json& row)
{
    std::ostringstream failure;
    const std::string input = row["input"];
    std::optional<URL> base;
    if (!row["base"].is_null()) {
        base = parse(row["base"].get<std::string>());
        if (!base)
            return row.value("failure", false) ? "" : "base does not parse";
    }
    auto url = parse(input, base ? &*base : nullptr);

    if (row.value("failure", false)) {
        if (url)
            failure << "parses to <" << url->href() << ">, expected failure\n";
        if (row["base"].is_null()) {
            // As a base for "about:blank", and assigned to href, it must fail too.
            URL blank = *parse("about:blank");
            if (blank.set_href(input) == BasicParseResult::Ok)
                failure << "the href setter accepts it\n";
        }
        return failure.str();
    }
    if (!url)
        return "fails to parse, expected <" + row["href"].get<std::string>() + ">";

    auto expect = [&](const char* getter, const std::string& actual) {
        if (!row.contains(getter))
            return;
        const std::string expected = row[getter];
        if (actual != expected)
            failure << getter << ": got \"" << actual << "\", expected \"" << expected << "\"\n";
    };
    expect("href", url->href());
    expect("protocol", url->protocol());
    expect("username", url->username);
    expect("password", url->password);
    expect("host", url->host_string());
    expect("hostname", url->hostname());
    expect("port", url->port_string());
    expect("pathname", url->pathname());
    expect("search", url->search());
    expect("hash", url->hash());
    expect("origin", url->origin());
    if (row.contains("searchParams"))
        expect("searchParams", form_urlencoded_serialize(form_urlencoded_parse(url->query.value_or(""))));

    // A parsed URL serializes to a string that parses back to the same record.
    auto again = parse(url->href());
    if (!again)
        failure << "href <" << url->href() << "> does not parse again\n";
    else if (again->href() != url->href())
        failure << "href is not stable: <" << url->href() << "> then <" << again->href() << ">\n";
    return failure.str();
}

TEST(WptUrlTestData, EveryRowParsesAsExpected)
{
    std::string why;
    auto dir = wpt_dir(why);
    if (!dir)
        GTEST_SKIP() << why;
    auto data = load_wpt_json(*dir / "urltestdata.json");
    Tally tally { "urltestdata.json" };
    for (const auto& row : data) {
        if (!row.is_object())
            continue; // a comment line
        tally.record(row_name(row), check_row(row));
    }
    tally.print();
    EXPECT_GT(tally.run, 0);
}

} // namespace
} // namespace tk::url::test
