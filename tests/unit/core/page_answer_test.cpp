// The answer text every backend sends back to the page world: what the page's transport end parses.

#include "toolkit/page_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AnswerCase {
    const char* name;
    bool ok;
    tk::Json value_or_error;
    std::string text;
};

class PageAnswer : public testing::TestWithParam<AnswerCase> { };

TEST_P(PageAnswer, EncodesTheExactText)
{
    const AnswerCase& row = GetParam();
    const std::string text
        = tk::encode_page_answer(row.ok ? tk::Outcome::Resolved : tk::Outcome::Rejected, row.value_or_error);
    EXPECT_EQ(text, row.text);
    // Whatever went in, the page gets one JSON record back.
    tk::Json parsed = tk::Json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    EXPECT_EQ(parsed.at("ok"), row.ok);
    EXPECT_TRUE(parsed.contains(row.ok ? "value" : "error"));
    EXPECT_FALSE(parsed.contains(row.ok ? "error" : "value"));
}

INSTANTIATE_TEST_SUITE_P(Core, PageAnswer,
    testing::Values(AnswerCase { "null_value", true, nullptr, R"({"ok":true,"value":null})" },
        AnswerCase { "text_value", true, "granted", R"({"ok":true,"value":"granted"})" },
        AnswerCase { "boolean_value", true, true, R"({"ok":true,"value":true})" },
        AnswerCase {
            "record_value", true, tk::Json { { "b", 1 }, { "a", "x" } }, R"({"ok":true,"value":{"a":"x","b":1}})" },
        AnswerCase { "error_text", false, "Command notification.notify not allowed by ACL",
            R"({"error":"Command notification.notify not allowed by ACL","ok":false})" },
        // Text beyond ASCII goes out as it is, not as \u escapes.
        AnswerCase { "non_ascii_kept", true, "Hai un nuovo messaggio in chat. \xC3\xA8",
            "{\"ok\":true,\"value\":\"Hai un nuovo messaggio in chat. \xC3\xA8\"}" },
        AnswerCase {
            "quotes_and_controls_escaped", false, "a\"b\\c\n\x01", R"({"error":"a\"b\\c\n\u0001","ok":false})" },
        // A value that is not valid UTF-8 still makes a sendable answer: the bad byte becomes U+FFFD.
        AnswerCase { "invalid_utf8_replaced", true,
            std::string("a\xFF"
                        "b"),
            "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD"
            "b\"}" },
        AnswerCase {
            "invalid_utf8_in_error", false, std::string("\xC3"), "{\"error\":\"\xEF\xBF\xBD\",\"ok\":false}" }),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

} // namespace
