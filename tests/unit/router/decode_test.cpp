// What a page may send as a call, and what it gets back when the message itself is wrong; and which
// addresses count as the host's own pages.

#include "toolkit/router.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char* name;
    // A std::string rather than a literal pointer, because some rows build their message at run
    // time, up to 10 MiB long.
    std::string message;
    // Empty: the message decodes.
    std::string error;
};

class Decode : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(Decode, RefusesBadMessagesWithAClearError)
{
    const DecodeCase& row = GetParam();
    auto call = tk::decode_call(row.message);
    if (row.error.empty()) {
        // The error is read only when the assertion fails, so a call that decoded is never asked
        // for one.
        ASSERT_TRUE(call) << call.error().message;
    } else {
        // ASSERT rather than EXPECT: it leaves the test here if the message decoded, before the
        // next line reads an error that would not exist.
        ASSERT_FALSE(call);
        EXPECT_EQ(call.error().message, row.error);
    }
}

// Wraps `depth` arrays in two objects, the message and its "args", so the whole nests depth + 2
// levels. nested(2) ends in "a":[[]] and is four levels deep.
std::string nested(size_t depth)
{
    return "{\"cmd\":\"app.name\",\"args\":{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

// The row at the limit passes max_call_nesting_depth - 2, so with the two outer objects it lands
// exactly on the deepest nesting still accepted. The row with 10000 brackets inside a string must
// decode, which a plain count of bracket characters would get wrong.
INSTANTIATE_TEST_SUITE_P(Router, Decode,
    ::testing::Values(
        DecodeCase { "call_with_args", R"({"cmd":"notification.notify","args":{"options":{"title":"T"}}})", "" },
        DecodeCase { "call_without_args", R"({"cmd":"app.name"})", "" },
        DecodeCase { "null_args", R"({"cmd":"app.name","args":null})", "" },
        DecodeCase { "not_json", "not json", "invalid call: the message is not JSON" },
        DecodeCase { "empty", "", "invalid call: the message is not JSON" },
        DecodeCase { "truncated", R"({"cmd":"app.na)", "invalid call: the message is not JSON" },
        DecodeCase { "array", R"(["app.name"])", "invalid call: the message is not an object" },
        DecodeCase { "string", R"("app.name")", "invalid call: the message is not an object" },
        DecodeCase { "missing_cmd", R"({"args":{}})", "invalid call: \"cmd\" must be a non-empty string" },
        DecodeCase { "numeric_cmd", R"({"cmd":7})", "invalid call: \"cmd\" must be a non-empty string" },
        DecodeCase { "empty_cmd", R"({"cmd":""})", "invalid call: \"cmd\" must be a non-empty string" },
        DecodeCase { "args_array", R"({"cmd":"app.name","args":[1]})", "invalid call: \"args\" must be an object" },
        DecodeCase { "args_string", R"({"cmd":"app.name","args":"x"})", "invalid call: \"args\" must be an object" },
        DecodeCase { "nesting_at_limit", nested(tk::max_call_nesting_depth - 2), "" },
        DecodeCase { "nesting_too_deep", nested(10000), "invalid call: the message nests deeper than 64 levels" },
        DecodeCase { "brackets_inside_strings_do_not_nest",
            "{\"cmd\":\"app.name\",\"args\":{\"a\":\"" + std::string(10000, '[') + "\"}}", "" },
        DecodeCase { "too_large",
            "{\"cmd\":\"app.name\",\"args\":{\"a\":\"" + std::string(10 * 1024 * 1024, 'x') + "\"}}",
            "invalid call: the message is larger than 4 MiB" }),
    [](const auto& test_info) { return std::string(test_info.param.name); });

} // namespace
