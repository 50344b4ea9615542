/*
 * Pins two text conversions with tables of input and expected output: percent_decode turns escapes
 * into raw bytes, and utf8_replace_invalid makes any bytes well-formed UTF-8. The first can
 * produce bytes that are not UTF-8, as "%FF" does, which the second then has to handle. Both
 * suites share the TextCase row and the case_name function.
 */
#include "toolkit/assets/text_decoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TextCase {
    const char* name;
    // A std::string and not a char pointer, because a row may hold a NUL byte in the middle.
    std::string input;
    std::string expected;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

std::string case_name(const testing::TestParamInfo<TextCase>& row)
{
    return row.param.name;
}

class PercentDecode : public testing::TestWithParam<TextCase> { };

TEST_P(PercentDecode, Case)
{
    EXPECT_EQ(tk::assets::percent_decode(GetParam().input), GetParam().expected);
}

// Malformed escapes stay as they are. In "%%41" the first "%" has no two hex digits after it and
// is kept, then "%41" becomes "A". Decoding is a single pass: "%2541" gives "%41", not "A". The
// NulByte row states its length of 3, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(, PercentDecode,
    testing::Values(TextCase { "Plain", "/index.html", "/index.html" }, TextCase { "Space", "/a%20b", "/a b" },
        TextCase { "LowerAndUpperHex", "%c3%A9", "\xC3\xA9" }, TextCase { "EncodedSlashAndPercent", "%2F%25", "/%" },
        TextCase { "LonePercent", "100%", "100%" }, TextCase { "OneHexDigitAtTheEnd", "%2", "%2" },
        TextCase { "NotHex", "%zz%g0", "%zz%g0" }, TextCase { "PercentBeforeAnEscape", "%%41", "%A" },
        TextCase { "DecodedOnce", "%2541", "%41" }, TextCase { "NulByte", "a%00b", std::string("a\0b", 3) }),
    case_name);

class Utf8ReplaceInvalid : public testing::TestWithParam<TextCase> { };

TEST_P(Utf8ReplaceInvalid, Case)
{
    EXPECT_EQ(tk::assets::utf8_replace_invalid(std::string_view(GetParam().input)), GetParam().expected);
}

// One U+FFFD per maximal subpart, as the Encoding Standard's decoder gives.
#define FFFD "\xEF\xBF\xBD"
// The number of replacements matters. E2 80 is a valid beginning cut short, so it gives one. In E0
// 80 AF the 80 may not follow E0, so each of the three bytes is replaced alone. In F0 9F C3 A9 the
// broken beginning gives one and C3 A9 survives.
INSTANTIATE_TEST_SUITE_P(, Utf8ReplaceInvalid,
    testing::Values(TextCase { "Ascii", "index.html", "index.html" }, TextCase { "Empty", "", "" },
        TextCase {
            "WellFormedUpToFourBytes", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x92\xAC", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x92\xAC" },
        TextCase { "LoneContinuationByte", "a\x80z", "a" FFFD "z" },
        TextCase { "InvalidLeadByte", "\xFF\xFE", FFFD FFFD }, TextCase { "TruncatedAtTheEnd", "a\xE2\x80", "a" FFFD },
        TextCase { "TruncatedBeforeAscii", "\xE2\x80z", FFFD "z" },
        TextCase { "TruncatedBeforeALeadByte", "\xF0\x9F\xC3\xA9", FFFD "\xC3\xA9" },
        TextCase { "Overlong", "\xC0\xAF", FFFD FFFD },
        TextCase { "OverlongThreeBytes", "\xE0\x80\xAF", FFFD FFFD FFFD },
        TextCase { "Surrogate", "\xED\xA0\x80", FFFD FFFD FFFD },
        TextCase { "AboveU10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD },
        TextCase { "ReplacementCharacterItself", FFFD, FFFD }),
    case_name);
#undef FFFD

} // namespace
