/*
 * Turns a Retry-After value into a wait in milliseconds. The value is trimmed, then read as a
 * count of seconds if it is all digits, and otherwise matched against the HTTP date layouts by
 * length and fixed positions. A matching date is range-checked and turned into seconds since 1970,
 * from which the current time is subtracted. Text that fits no layout, or a date with a field out
 * of range, comes back as an empty optional.
 */
#include "toolkit/retry_after.h"

#include <array>
#include <cstdint>
#include <string>

namespace tk {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool all_digits(std::string_view text)
{
    // The loop alone would accept empty text, and an empty header value would then reach
    // std::stoll, which throws.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A fixed-width run of digits.
std::optional<int> number(std::string_view text)
{
    // Four digits suffice for a year and keep the sum far from overflow; the exact width is set by
    // the substring the caller cuts.
    if (!all_digits(text) || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

std::optional<int> month_of(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> months
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    for (size_t i = 0; i < months.size(); ++i) {
        if (months[i] == name)
            return int(i) + 1;
    }
    return std::nullopt;
}

bool is_day_name(std::string_view name, bool long_form)
{
    static constexpr std::array<std::string_view, 7> short_names = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    static constexpr std::array<std::string_view, 7> long_names
        = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };
    for (std::string_view known : long_form ? long_names : short_names) {
        if (known == name)
            return true;
    }
    return false;
}

struct Civil {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (the well-known days-from-civil
// reckoning: years counted from March, so the leap day ends the year).
int64_t days_from_civil(int year, int month, int day)
{
    // January and February count as the end of the year before. For 1970-01-01 the year becomes
    // 1969, so era is 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 +
    // 135080 - 719468 gives 0.
    year -= month <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down:
    // year -1 falls in era -1, as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

bool valid(const Civil& c)
{
    static constexpr std::array<int, 12> days_in_month = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month is tested before it indexes the table. The time fields need no lower bound, since
    // number() yields no negatives, and second 60 admits a leap second.
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= days_in_month[size_t(c.month - 1)] && c.hour <= 23
        && c.minute <= 59 && c.second <= 60;
}

// "08:49:37"
bool read_time(std::string_view text, Civil& c)
{
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    auto hour = number(text.substr(0, 2));
    auto minute = number(text.substr(3, 2));
    auto second = number(text.substr(6, 2));
    if (!hour || !minute || !second)
        return false;
    c.hour = *hour;
    c.minute = *minute;
    c.second = *second;
    return true;
}

// The three forms an HTTP date may take, the first preferred, the other two obsolete but still to be
// accepted: "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994".
std::optional<Civil> http_date(std::string_view text)
{
    Civil c {};
    size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        std::string_view day_name = text.substr(0, comma);
        std::string_view rest = text.substr(comma + 1);
        // Positions count from just after the comma: in " 06 Nov 1994 08:49:37 GMT" the day starts
        // at 1, the month at 4, the year at 8, the time at 13 and the zone at 21. The length is
        // tested first, which keeps the indexing in bounds.
        if (rest.size() == 25 && is_day_name(day_name, false) && rest[0] == ' ' && rest[3] == ' ' && rest[7] == ' '
            && rest[12] == ' ' && rest.substr(21) == " GMT") {
            auto day = number(rest.substr(1, 2));
            auto month = month_of(rest.substr(4, 3));
            auto year = number(rest.substr(8, 4));
            if (!day || !month || !year || !read_time(rest.substr(13, 8), c))
                return std::nullopt;
            c.year = *year;
            c.month = *month;
            c.day = *day;
            return valid(c) ? std::optional<Civil>(c) : std::nullopt;
        }
        if (rest.size() == 23 && is_day_name(day_name, true) && rest[0] == ' ' && rest[3] == '-' && rest[7] == '-'
            && rest[10] == ' ' && rest.substr(19) == " GMT") {
            auto day = number(rest.substr(1, 2));
            auto month = month_of(rest.substr(4, 3));
            auto year = number(rest.substr(8, 2));
            if (!day || !month || !year || !read_time(rest.substr(11, 8), c))
                return std::nullopt;
            // Two-digit years: 70 to 99 are of the 1900s, the others of the 2000s.
            c.year = *year + (*year >= 70 ? 1900 : 2000);
            c.month = *month;
            c.day = *day;
            return valid(c) ? std::optional<Civil>(c) : std::nullopt;
        }
        return std::nullopt;
    }
    // This form names no zone; its time is taken as UTC like that of the other two.
    if (text.size() == 24 && is_day_name(text.substr(0, 3), false) && text[3] == ' ' && text[7] == ' '
        && text[10] == ' ' && text[19] == ' ') {
        std::string_view day_text = text.substr(8, 2);
        // A one-digit day is padded with a space, which number() would refuse: " 6" becomes "6".
        if (day_text[0] == ' ')
            day_text.remove_prefix(1);
        auto day = number(day_text);
        auto month = month_of(text.substr(4, 3));
        auto year = number(text.substr(20, 4));
        if (!day || !month || !year || !read_time(text.substr(11, 8), c))
            return std::nullopt;
        c.year = *year;
        c.month = *month;
        c.day = *day;
        return valid(c) ? std::optional<Civil>(c) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::chrono::milliseconds> parse_retry_after(
    std::string_view value, std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    value = trimmed(value);
    if (all_digits(value)) {
        // More digits than any sensible wait: a very long one (the caller caps it anyway).
        if (value.size() > 9)
            return milliseconds(seconds(999999999));
        // At most nine digits get here, so neither std::stoll nor the conversion overflows: "120"
        // gives 120000 ms.
        return milliseconds(seconds(std::stoll(std::string(value))));
    }
    auto date = http_date(value);
    if (!date)
        return std::nullopt;
    // The 64-bit day count makes the whole sum 64-bit. 6 November 1994 is day 9075, and 08:49:37
    // adds 31777 seconds, giving 784111777.
    const sys_seconds when = sys_seconds(seconds(days_from_civil(date->year, date->month, date->day) * 86400
        + date->hour * 3600 + date->minute * 60 + date->second));
    const auto wait = duration_cast<milliseconds>(when - now);
    return wait.count() > 0 ? wait : milliseconds(0);
}

} // namespace tk
