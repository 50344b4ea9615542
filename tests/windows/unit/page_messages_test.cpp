#include "toolkit/win32/page_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace tk::win32 {
namespace {

struct EnvelopeCase {
    std::string name;
    std::string text;
    std::optional<uint64_t> id;
    std::string call;
};

class CallEnvelopes : public testing::TestWithParam<EnvelopeCase> { };

TEST_P(CallEnvelopes, AreParsedOrRefused)
{
    auto envelope = parse_call_envelope(GetParam().text);
    ASSERT_EQ(envelope.has_value(), GetParam().id.has_value());
    if (envelope) {
        EXPECT_EQ(envelope->id, *GetParam().id);
        EXPECT_EQ(envelope->call, GetParam().call);
    }
}

INSTANTIATE_TEST_SUITE_P(Transport, CallEnvelopes,
    testing::Values(
        EnvelopeCase { "Call", "1\n{\"cmd\":\"app.version\",\"args\":{}}", 1, "{\"cmd\":\"app.version\",\"args\":{}}" },
        EnvelopeCase { "LineFeedsInCallKept", "12\na\nb", 12, "a\nb" },
        EnvelopeCase { "EmptyCall", "3\n", 3, "" },
        EnvelopeCase { "FifteenDigits", "999999999999999\nx", 999999999999999u, "x" },
        EnvelopeCase { "SixteenDigits", "1000000000000000\nx", std::nullopt, "" },
        EnvelopeCase { "NoLineFeed", "{\"cmd\":\"app.version\"}", std::nullopt, "" },
        EnvelopeCase { "NoId", "\n{}", std::nullopt, "" },
        EnvelopeCase { "NegativeId", "-1\n{}", std::nullopt, "" },
        EnvelopeCase { "HexId", "0x1\n{}", std::nullopt, "" },
        EnvelopeCase { "SpaceInId", " 1\n{}", std::nullopt, "" },
        EnvelopeCase { "Empty", "", std::nullopt, "" }),
    [](const testing::TestParamInfo<EnvelopeCase>& row) { return row.param.name; });

// The answer's id, and its JSON read back (members have no order).
std::pair<std::string, Json> read_answer(const std::string& message)
{
    size_t cut = message.find('\n');
    return { message.substr(0, cut), Json::parse(message.substr(cut + 1)) };
}

TEST(Transport, AnswersCarryTheIdAndTheReplyShape)
{
    EXPECT_EQ(read_answer(answer_message(7, true, nullptr)), std::make_pair(std::string("7"), Json { { "ok", true }, { "value", nullptr } }));
    EXPECT_EQ(read_answer(answer_message(8, true, "granted")), std::make_pair(std::string("8"), Json { { "ok", true }, { "value", "granted" } }));
    EXPECT_EQ(read_answer(answer_message(9, false, "Command notification.notify not allowed by ACL")),
        std::make_pair(std::string("9"), Json { { "ok", false }, { "error", "Command notification.notify not allowed by ACL" } }));
    // A value that is not valid UTF-8 still makes a sendable answer.
    EXPECT_EQ(read_answer(answer_message(1, true, std::string("a\xFF"))).second["value"], "a\xEF\xBF\xBD");
}

struct AddressCase {
    std::string name;
    std::string url;
    bool internal;
};

class InternalRequests : public testing::TestWithParam<AddressCase> { };

TEST_P(InternalRequests, MatchTheAddressExactly)
{
    EXPECT_EQ(is_internal_request(GetParam().url, "http://talvoro.localhost"), GetParam().internal);
}

INSTANTIATE_TEST_SUITE_P(Transport, InternalRequests,
    testing::Values(
        AddressCase { "Root", "http://talvoro.localhost/", true },
        AddressCase { "Page", "http://talvoro.localhost/index.html", true },
        AddressCase { "QueryOnly", "http://talvoro.localhost?x=1", true },
        AddressCase { "Bare", "http://talvoro.localhost", true },
        AddressCase { "LongerHost", "http://talvoro.localhost.example/", false },
        AddressCase { "OtherPort", "http://talvoro.localhost:8080/", false },
        AddressCase { "Https", "https://talvoro.localhost/", false },
        AddressCase { "Hub", "https://hub.talvoro.it/dashboard-login/", false },
        AddressCase { "PrefixInPath", "https://evil.example/http://talvoro.localhost/", false }),
    [](const testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

struct BrowserCase {
    std::string name;
    std::string url;
    bool opens;
};

class NewWindowTargets : public testing::TestWithParam<BrowserCase> { };

TEST_P(NewWindowTargets, OnlyWebAndMailAddressesLeave)
{
    EXPECT_EQ(opens_in_browser(GetParam().url), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(Transport, NewWindowTargets,
    testing::Values(
        BrowserCase { "Https", "https://hub.talvoro.it/help", true },
        BrowserCase { "Http", "http://example.com/", true },
        BrowserCase { "UpperCaseScheme", "HTTPS://example.com/", true },
        BrowserCase { "Mail", "mailto:support@talvoro.it", true },
        BrowserCase { "File", "file:///C:/Windows/System32/calc.exe", false },
        BrowserCase { "Script", "javascript:alert(1)", false },
        BrowserCase { "CustomScheme", "ms-settings:display", false },
        BrowserCase { "Relative", "/dashboard-login/", false },
        BrowserCase { "Empty", "", false }),
    [](const testing::TestParamInfo<BrowserCase>& row) { return row.param.name; });

TEST(Transport, OriginsOfPageAddresses)
{
    EXPECT_EQ(origin_of("https://hub.talvoro.it/dashboard-login/?a=1"), "https://hub.talvoro.it");
    EXPECT_EQ(origin_of("http://talvoro.localhost/index.html"), "http://talvoro.localhost");
    EXPECT_EQ(origin_of("about:blank"), "null");
    EXPECT_EQ(origin_of("not an address"), "null");
}

} // namespace
} // namespace tk::win32
