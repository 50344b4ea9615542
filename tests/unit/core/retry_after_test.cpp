// Retry-After as servers send it: a number of seconds or an HTTP date in any of its three forms, and
// what a server's mistake in it amounts to (nothing to wait for).

#include "toolkit/retry_after.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::chrono;

// 1994-11-06 08:49:00 UTC, the date the HTTP standards use in their examples, 37 s before it.
const system_clock::time_point example_now = sys_days(year(1994) / 11 / 6) + hours(8) + minutes(49);

struct RetryCase {
    const char* name;
    const char* value;
    std::optional<milliseconds> expected;
};

class RetryAfter : public testing::TestWithParam<RetryCase> { };

TEST_P(RetryAfter, GivesTheWaitOrNothing)
{
    const RetryCase& row = GetParam();
    EXPECT_EQ(tk::parse_retry_after(row.value, example_now), row.expected) << row.value;
}

INSTANTIATE_TEST_SUITE_P(Core, RetryAfter,
    testing::Values(RetryCase { "seconds", "120", seconds(120) }, RetryCase { "zero_seconds", "0", seconds(0) },
        RetryCase { "blanks_around", " \t60 ", seconds(60) },
        RetryCase { "many_digits", "99999999999999999999", seconds(999999999) },
        RetryCase { "imf_fixdate", "Sun, 06 Nov 1994 08:49:37 GMT", seconds(37) },
        RetryCase { "rfc850_date", "Sunday, 06-Nov-94 08:49:37 GMT", seconds(37) },
        RetryCase { "asctime_date", "Sun Nov  6 08:49:37 1994", seconds(37) },
        RetryCase { "next_day", "Mon, 07 Nov 1994 08:49:00 GMT", hours(24) },
        RetryCase { "leap_day", "Thu, 29 Feb 1996 08:49:00 GMT", hours(24 * 480) },
        RetryCase { "date_in_the_past", "Sat, 05 Nov 1994 08:49:37 GMT", seconds(0) },
        RetryCase { "empty", "", std::nullopt }, RetryCase { "negative", "-5", std::nullopt },
        RetryCase { "fraction", "1.5", std::nullopt }, RetryCase { "words", "soon", std::nullopt },
        RetryCase { "no_such_day", "Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt },
        RetryCase { "no_such_hour", "Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt },
        RetryCase { "local_time_zone", "Sun, 06 Nov 1994 08:49:37 CET", std::nullopt },
        RetryCase { "lower_case_month", "Sun, 06 nov 1994 08:49:37 GMT", std::nullopt },
        RetryCase { "cut_short", "Sun, 06 Nov 1994 08:49", std::nullopt }),
    [](const testing::TestParamInfo<RetryCase>& row) { return std::string(row.param.name); });

} // namespace
