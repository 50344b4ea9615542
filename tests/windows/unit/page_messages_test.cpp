/*
 * Checks the text format of calls from the page and of the answers to them. Both start with a
 * decimal id and a line feed; the rest is the call, or a JSON object with the outcome. The id lets
 * an answer be matched to its call.
 */
#include "toolkit/win32/page_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace tk::win32 {
namespace {

// A row without an id expects the envelope to be refused, and its call is then not looked at.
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

// Only the first line feed separates: "12\na\nb" gives id 12 and the call "a\nb". The id needs 1
// to 15 plain digits, so a sign, a space or "0x" refuses the whole text. The call itself is not
// examined and may be empty.
INSTANTIATE_TEST_SUITE_P(Transport, CallEnvelopes,
    testing::Values(
        EnvelopeCase { "Call", "1\n{\"cmd\":\"app.version\",\"args\":{}}", 1, "{\"cmd\":\"app.version\",\"args\":{}}" },
        EnvelopeCase { "LineFeedsInCallKept", "12\na\nb", 12, "a\nb" }, EnvelopeCase { "EmptyCall", "3\n", 3, "" },
        EnvelopeCase { "FifteenDigits", "999999999999999\nx", 999999999999999u, "x" },
        EnvelopeCase { "SixteenDigits", "1000000000000000\nx", std::nullopt, "" },
        EnvelopeCase { "NoLineFeed", "{\"cmd\":\"app.version\"}", std::nullopt, "" },
        EnvelopeCase { "NoId", "\n{}", std::nullopt, "" }, EnvelopeCase { "NegativeId", "-1\n{}", std::nullopt, "" },
        EnvelopeCase { "HexId", "0x1\n{}", std::nullopt, "" }, EnvelopeCase { "SpaceInId", " 1\n{}", std::nullopt, "" },
        EnvelopeCase { "Empty", "", std::nullopt, "" }),
    [](const testing::TestParamInfo<EnvelopeCase>& row) { return row.param.name; });

// The answer's id, and its JSON read back (members have no order).
std::pair<std::string, Json> read_answer(const std::string& message)
{
    // Cuts at the first line feed. Comparing parsed JSON instead of text keeps the test
    // independent of member order.
    size_t cut = message.find('\n');
    return { message.substr(0, cut), Json::parse(message.substr(cut + 1)) };
}

// A resolved answer has "ok" true and a "value", which is present even when it is null; a rejected
// one has "ok" false and an "error" in its place.
TEST(Transport, AnswersCarryTheIdAndTheReplyShape)
{
    EXPECT_EQ(read_answer(answer_message(7, Outcome::Resolved, nullptr)),
        std::make_pair(std::string("7"), Json { { "ok", true }, { "value", nullptr } }));
    EXPECT_EQ(read_answer(answer_message(8, Outcome::Resolved, "granted")),
        std::make_pair(std::string("8"), Json { { "ok", true }, { "value", "granted" } }));
    EXPECT_EQ(read_answer(answer_message(9, Outcome::Rejected, "Command notification.notify not allowed by ACL")),
        std::make_pair(
            std::string("9"), Json { { "ok", false }, { "error", "Command notification.notify not allowed by ACL" } }));
    // A value that is not valid UTF-8 still makes a sendable answer.
    EXPECT_EQ(read_answer(answer_message(1, Outcome::Resolved, std::string("a\xFF"))).second["value"], "a\xEF\xBF\xBD");
}

} // namespace
} // namespace tk::win32
