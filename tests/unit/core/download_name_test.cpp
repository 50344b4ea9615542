#include "toolkit/desktop/download_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using tk::desktop::max_file_name_bytes;
using tk::desktop::safe_file_name;
using tk::desktop::unique_file_name;

struct SafeNameCase {
    const char* name;
    std::string suggested;
    std::string expected;
};

void PrintTo(const SafeNameCase& c, std::ostream* out)
{
    *out << c.name;
}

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
    { "control_characters_removed",
        std::string("a\nb\tc\x7f"
                    "d\0e.txt",
            13),
        "abcde.txt" },
    { "only_control_characters", "\r\n\t", "download" },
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
    std::string name = safe_file_name(std::string(400, 'a') + ".pdf");
    EXPECT_LE(name.size() + std::string(" (9999)").size(), max_file_name_bytes);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
}

TEST(SafeFileName, LongNameIsNotCutInsideAUtf8Character)
{
    std::string name = safe_file_name(std::string(1, 'x') + [] {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "é"; // two bytes each
        return text;
    }());
    // The cut lands between characters: the last byte is the end of a two-byte sequence.
    ASSERT_GE(name.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(name[name.size() - 2]), 0xC3);
    EXPECT_EQ(static_cast<unsigned char>(name.back()), 0xA9);
}

struct UniqueNameCase {
    const char* name;
    std::string wanted;
    std::vector<std::string> existing;
    std::string expected;
};

void PrintTo(const UniqueNameCase& c, std::ostream* out)
{
    *out << c.name;
}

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
    std::set<std::string, std::less<>> existing(row.existing.begin(), row.existing.end());
    auto name = unique_file_name(row.wanted, [&](std::string_view candidate) { return existing.count(candidate) > 0; });
    ASSERT_TRUE(name) << name.error().message;
    EXPECT_EQ(name.value(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniqueFileName, testing::ValuesIn(unique_name_cases),
    [](const testing::TestParamInfo<UniqueNameCase>& row) { return std::string(row.param.name); });

TEST(UniqueFileName, FailsWhenEveryCounterIsTaken)
{
    auto name = unique_file_name("report.pdf", [](std::string_view) { return true; });
    ASSERT_FALSE(name);
    EXPECT_NE(name.error().message.find("report.pdf"), std::string::npos);
}

} // namespace
