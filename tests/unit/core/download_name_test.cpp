/*
 * Checks how a suggested download name becomes a single file name that fits and is free.
 * safe_file_name keeps the last path component, replaces control characters, trims dots and
 * blanks, and shortens what is too long; unique_file_name then asks a caller's predicate whether a
 * name is taken and inserts a counter until one is free. The two share a byte budget, since the
 * first must leave room for what the second adds, so LongFileName runs them in sequence. The other
 * tests take each function alone.
 */
#include "toolkit/desktop/download_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tk::desktop::max_file_name_bytes;
using tk::desktop::safe_file_name;
using tk::desktop::unique_file_name;

struct SafeNameCase {
    // Becomes part of the GoogleTest name, so it must be unique within its table and made of
    // letters, digits and underscores only.
    const char* name;
    // A std::string because one row holds a NUL byte, at which a C string would end.
    std::string suggested;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failing row would be printed as raw bytes.
void PrintTo(const SafeNameCase& c, std::ostream* out)
{
    *out << c.name;
}

// Both slash kinds separate components, and a name with nothing left becomes "download". Control
// characters count as content: "\r\n\t" gives "___" and not the fallback, and at the ends of a
// name they turn into "_" instead of being trimmed. The C1 character is two bytes in UTF-8 but
// yields one "_", while "\r\n" yields two. The row with the NUL passes its length, 13, and splits
// the literal after \x7f because the following d would be read as another hex digit.
const SafeNameCase safe_name_cases[] = {
    { "plain", "report.pdf", "report.pdf" },
    { "blanks_inside_stay", "verbale riunione.odt", "verbale riunione.odt" },
    { "utf8_stays", "perché.txt", "perché.txt" },
    { "posix_path_keeps_last_component", "../../etc/passwd", "passwd" },
    { "windows_path_keeps_last_component", R"(C:\Users\op\bilancio.xlsx)", "bilancio.xlsx" },
    { "trailing_slash_leaves_nothing", "folder/", "download" },
    { "dot_dot", "..", "download" },
    { "dot", ".", "download" },
    { "empty", "", "download" },
    { "leading_dots_removed", "...bashrc", "bashrc" },
    { "hidden_file_made_visible", ".profile", "profile" },
    { "trailing_dots_and_blanks_removed", "nota. . ", "nota" },
    // Each control character becomes "_", as the engine does with the names it passes on.
    { "control_characters_replaced",
        std::string("a\nb\tc\x7f"
                    "d\0e.txt",
            13),
        "a_b_c_d_e.txt" },
    { "line_break", "verbale\r\nriunione.txt", "verbale__riunione.txt" },
    { "c1_control_character", "verbale\xc2\x85riunione.txt", "verbale_riunione.txt" },
    { "control_characters_at_the_ends", "\nverbale.txt\t", "_verbale.txt_" },
    { "only_control_characters", "\r\n\t", "___" },
};

class SafeFileName : public testing::TestWithParam<SafeNameCase> { };

TEST_P(SafeFileName, IsOnePlainName)
{
    const SafeNameCase& row = GetParam();
    EXPECT_EQ(safe_file_name(row.suggested), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeFileName, testing::ValuesIn(safe_name_cases),
    [](const testing::TestParamInfo<SafeNameCase>& row) { return std::string(row.param.name); });

TEST(SafeFileName, LongNameIsCutBeforeTheExtensionLeavingRoomForACounter)
{
    // 404 bytes go in; the cut has to come out of the run of a's, because the last four bytes must
    // still be ".pdf".
    std::string name = safe_file_name(std::string(400, 'a') + ".pdf");
    EXPECT_LE(name.size() + std::string(" (9999)").size(), max_file_name_bytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
}

TEST(SafeFileName, LongNameIsNotCutInsideAUtf8Character)
{
    // The single x makes every character boundary fall at an odd length (1, 3, 5 and so on), so a
    // cut at an even length would split a character.
    std::string name = safe_file_name(std::string(1, 'x') + [] {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "é"; // two bytes each
        return text;
    }());
    // The cut lands between characters: the last byte is the end of a two-byte sequence.
    ASSERT_GE(name.size(), 2u);
    // é is C3 A9 in UTF-8; a split character would leave C3 as the last byte.
    EXPECT_EQ(static_cast<unsigned char>(name[name.size() - 2]), 0xC3);
    EXPECT_EQ(static_cast<unsigned char>(name.back()), 0xA9);
}

// The engine first writes "<name>.wkdownload", and the name may still get a counter up to " (9999)": all
// of it has to fit in one file name.
constexpr size_t counter_room = std::string_view(" (9999)").size();
constexpr size_t engine_suffix = std::string_view(".wkdownload").size();
// The counter takes 7 bytes and the suffix 11. Rows below that use the whole budget come out at
// 237 bytes, which is 255 less those 18.
constexpr size_t longest_safe_name = max_file_name_bytes - counter_room - engine_suffix;

// Lengths in the table are in bytes, so repeating a three-byte character 77 times gives 231. It is
// defined ahead of the table because the table's initialisers call it.
std::string repeat(std::string_view text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

struct LongNameCase {
    const char* name;
    std::string suggested;
    std::string expected;
};

void PrintTo(const LongNameCase& c, std::ostream* out)
{
    *out << c.name;
}

// The extension is set aside first and the stem gets the rest: 237 - 4 leaves 233 bytes for a name
// ending in ".pdf", and 237 - 7 leaves 230 before ".tar.gz", which counts as one extension. Stems
// of wider characters may end short of the budget: 116 two-byte characters fill 232 of the 233
// bytes, since one more would need 234. In the blank row the cut at 237 keeps the blank as its
// last byte, and trimming then leaves 236.
const LongNameCase long_name_cases[] = {
    { "fits_exactly", repeat("a", 233) + ".pdf", repeat("a", 233) + ".pdf" },
    { "one_byte_over", repeat("a", 234) + ".pdf", repeat("a", 233) + ".pdf" },
    { "bytes_244", repeat("a", 240) + ".pdf", repeat("a", 233) + ".pdf" },
    { "bytes_245", repeat("a", 241) + ".pdf", repeat("a", 233) + ".pdf" },
    { "bytes_255", repeat("a", 251) + ".pdf", repeat("a", 233) + ".pdf" },
    { "bytes_300", repeat("a", 296) + ".pdf", repeat("a", 233) + ".pdf" },
    { "no_extension", repeat("a", 300), repeat("a", 237) },
    { "double_extension_kept", repeat("a", 300) + ".tar.gz", repeat("a", 230) + ".tar.gz" },
    { "last_dot_of_several", repeat("a.", 150) + "zip", repeat("a.", 116) + "a.zip" },
    // Too long to be an extension: the name is cut at its end like one without.
    { "overlong_extension_is_not_kept", "nota." + repeat("b", 300), "nota." + repeat("b", 232) },
    { "two_byte_characters", repeat("\xc3\xa8", 150) + ".txt", repeat("\xc3\xa8", 116) + ".txt" },
    { "three_byte_characters", repeat("\xe2\x82\xac", 100) + ".txt", repeat("\xe2\x82\xac", 77) + ".txt" },
    { "four_byte_characters", "x" + repeat("\xf0\x9f\x93\x84", 80), "x" + repeat("\xf0\x9f\x93\x84", 59) },
    { "multibyte_extension_kept", repeat("a", 300) + ".r\xc3\xa8", repeat("a", 233) + ".r\xc3\xa8" },
    // A cut that ends in a blank or a dot is trimmed like any other name.
    { "cut_ending_in_a_blank", repeat("a", 236) + " " + repeat("b", 50), repeat("a", 236) },
    { "control_characters_replaced_then_cut", repeat("a\n", 150), repeat("a_", 118) + "a" },
};

class LongFileName : public testing::TestWithParam<LongNameCase> { };

TEST_P(LongFileName, IsCutSoThatACounterAndTheEnginesSuffixStillFit)
{
    const LongNameCase& row = GetParam();
    std::string name = safe_file_name(row.suggested);
    EXPECT_EQ(name, row.expected);
    EXPECT_LE(name.size(), longest_safe_name);

    // Even the last counter and the engine's temporary name fit.
    auto last = unique_file_name(name, [&](std::string_view candidate) {
        // Reports every candidate as taken until the counter reaches 9999, which forces the
        // longest name the counter can produce here.
        return candidate == name || candidate.find(" (9999)") == std::string_view::npos;
    });
    ASSERT_TRUE(last) << last.error().message;
    // For a name of 237 bytes this is 237 + 7 + 11 = 255.
    EXPECT_LE(last.value().size() + engine_suffix, max_file_name_bytes) << last.value();
}

INSTANTIATE_TEST_SUITE_P(Cases, LongFileName, testing::ValuesIn(long_name_cases),
    [](const testing::TestParamInfo<LongNameCase>& row) { return std::string(row.param.name); });

struct UniqueNameCase {
    const char* name;
    std::string wanted;
    // The names the predicate reports as taken; they are compared whole, so "report" does not
    // block "report.pdf".
    std::vector<std::string> existing;
    std::string expected;
};

void PrintTo(const UniqueNameCase& c, std::ostream* out)
{
    *out << c.name;
}

// Counters are tried upwards from 1 and the first free one wins, which is why a gap is filled. The
// counter goes before the extension, split as for long names: ".tar.gz" stays together, but
// "v1.2.3.zip" is split at its last dot only.
const UniqueNameCase unique_name_cases[] = {
    { "free_name_kept", "report.pdf", {}, "report.pdf" },
    { "other_files_do_not_matter", "report.pdf", { "report.odt", "report" }, "report.pdf" },
    { "taken_gets_counter_before_extension", "report.pdf", { "report.pdf" }, "report (1).pdf" },
    { "counters_taken_in_turn", "report.pdf", { "report.pdf", "report (1).pdf", "report (2).pdf" }, "report (3).pdf" },
    { "gap_in_counters_is_filled", "report.pdf", { "report.pdf", "report (2).pdf" }, "report (1).pdf" },
    { "no_extension", "LEGGIMI", { "LEGGIMI" }, "LEGGIMI (1)" },
    { "double_extension_tar", "backup.tar.gz", { "backup.tar.gz" }, "backup (1).tar.gz" },
    { "several_dots_last_is_extension", "v1.2.3.zip", { "v1.2.3.zip" }, "v1.2.3 (1).zip" },
    { "fallback_name", "download", { "download" }, "download (1)" },
};

class UniqueFileName : public testing::TestWithParam<UniqueNameCase> { };

TEST_P(UniqueFileName, NeverReplacesAnExistingFile)
{
    const UniqueNameCase& row = GetParam();
    // The transparent std::less<> lets count() take the string_view candidate directly, without
    // building a std::string.
    std::set<std::string, std::less<>> existing(row.existing.begin(), row.existing.end());
    auto name = unique_file_name(row.wanted, [&](std::string_view candidate) { return existing.count(candidate) > 0; });
    ASSERT_TRUE(name) << name.error().message;
    EXPECT_EQ(name.value(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniqueFileName, testing::ValuesIn(unique_name_cases),
    [](const testing::TestParamInfo<UniqueNameCase>& row) { return std::string(row.param.name); });

TEST(UniqueFileName, FailsWhenEveryCounterIsTaken)
{
    // With no name ever free, the search has to end with an error instead of running on, and the
    // message must contain the wanted name.
    auto name = unique_file_name("report.pdf", [](std::string_view) { return true; });
    ASSERT_FALSE(name);
    EXPECT_NE(name.error().message.find("report.pdf"), std::string::npos);
}

} // namespace
