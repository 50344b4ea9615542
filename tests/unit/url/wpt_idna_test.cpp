// toascii.json and IdnaTestV2.json: domain to ASCII through the host parser, checked the way the
// WPT harness checks it (toascii, IdnaTestV2).

#include "wpt_data.h"

#include "toolkit/url/url.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tk::url::test {
namespace {

// new URL("https://" + input + "/x") gives host == hostname == output, or fails for null.
std::string check_through_url(const std::string& input, const nlohmann::json& output)
{
    auto url = parse("https://" + input + "/x");
    if (output.is_null())
        return url ? "parses to <" + url->href() + ">, expected failure" : "";
    if (!url)
        return "fails, expected host \"" + output.get<std::string>() + "\"";
    const std::string expected = output;
    std::ostringstream failure;
    if (url->host_string() != expected)
        failure << "host: got \"" << url->host_string() << "\", expected \"" << expected << "\"\n";
    if (url->hostname() != expected)
        failure << "hostname: got \"" << url->hostname() << "\"\n";
    if (url->pathname() != "/x")
        failure << "pathname: got \"" << url->pathname() << "\"\n";
    if (url->href() != "https://" + expected + "/x")
        failure << "href: got \"" << url->href() << "\"\n";
    return failure.str();
}

// The harness percent-encodes the code points that would end the host.
std::string encode_host_ending_code_points(const std::string& input)
{
    std::string output;
    for (char c : input) {
        switch (c) {
        case ':':
            output += "%3A";
            break;
        case '/':
            output += "%2F";
            break;
        case '?':
            output += "%3F";
            break;
        case '#':
            output += "%23";
            break;
        case '\\':
            output += "%5C";
            break;
        default:
            output += c;
            break;
        }
    }
    return output;
}

TEST(WptToAscii, EveryRowMapsAsExpected)
{
    std::string why;
    auto dir = wpt_dir(why);
    if (!dir)
        GTEST_SKIP() << why;
    auto data = load_wpt_json(*dir / "toascii.json");
    Tally tally { "toascii.json" };
    for (const auto& row : data) {
        if (!row.is_object())
            continue;
        const std::string input = row["input"];
        const auto& output = row["output"];
        tally.record(input + " (using URL)", check_through_url(input, output));
        // Setting host or hostname of https://x/x to the input leaves output, or x on failure.
        const std::string kept = output.is_null() ? "x" : output.get<std::string>();
        for (const char* attribute : { "host", "hostname" }) {
            auto url = *parse("https://x/x");
            if (std::string_view(attribute) == "host")
                url.set_host(input);
            else
                url.set_hostname(input);
            std::string actual = std::string_view(attribute) == "host" ? url.host_string() : url.hostname();
            tally.record(input + " (using URL." + attribute + ")",
                actual == kept ? "" : std::string(attribute) + ": got \"" + actual + "\", expected \"" + kept + "\"");
        }
    }
    tally.print();
    EXPECT_GT(tally.run, 0);
}

TEST(WptIdnaTestV2, EveryRowMapsAsExpected)
{
    std::string why;
    auto dir = wpt_dir(why);
    if (!dir)
        GTEST_SKIP() << why;
    auto data = load_wpt_json(*dir / "IdnaTestV2.json");
    Tally tally { "IdnaTestV2.json" };
    for (const auto& row : data) {
        if (!row.is_object())
            continue;
        const std::string input = row["input"];
        if (input.empty())
            continue; // new URL() cannot carry an empty host; the harness skips it too
        std::string name = "ToASCII(\"" + input + "\")";
        if (row.contains("comment"))
            name += " " + row["comment"].get<std::string>();
        tally.record(name, check_through_url(encode_host_ending_code_points(input), row["output"]));
    }
    tally.print();
    EXPECT_GT(tally.run, 0);
}

} // namespace
} // namespace tk::url::test
