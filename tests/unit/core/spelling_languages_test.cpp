/*
 * Checks how a list of locale names becomes the list of spelling languages. Each row is passed to
 * spelling_languages and the whole result is compared, so order and duplicates count as much as
 * content. The rows share no state and can be run in any order.
 */
#include "toolkit/desktop/spelling_languages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using tk::desktop::spelling_languages;

struct LanguagesCase {
    const char* name;
    // Order matters: the first usable name leads the result.
    std::vector<std::string> locale_names;
    std::vector<std::string> expected;
};

// Lets GoogleTest show the row's name in a failure.
void PrintTo(const LanguagesCase& c, std::ostream* out)
{
    *out << c.name;
}

// The locale names are what GLib lists for each environment: the names with codeset, then without,
// then the language alone, then "C".
const LanguagesCase languages_cases[] = {
    { "italian_locale", { "it_IT.UTF-8", "it_IT", "it.UTF-8", "it", "C" }, { "it_IT", "it" } },
    { "swiss_italian_keeps_its_country", { "it_CH.UTF-8", "it_CH", "it.UTF-8", "it", "C" }, { "it_CH", "it" } },
    { "english_locale_adds_italian", { "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C" }, { "en_US", "en", "it_IT" } },
    { "c_locale_is_italian_only", { "C" }, { "it_IT" } },
    { "posix_locale_is_italian_only", { "POSIX", "C" }, { "it_IT" } },
    { "nothing_is_italian_only", {}, { "it_IT" } },
    { "language_list_keeps_its_order", { "de_DE", "de", "fr_FR", "fr", "C" },
        { "de_DE", "de", "fr_FR", "fr", "it_IT" } },
    { "italian_second_is_not_added_again", { "en_GB", "en", "it_IT", "it", "C" }, { "en_GB", "en", "it_IT", "it" } },
    { "modifier_dropped", { "ca_ES.UTF-8@valencia", "ca_ES@valencia", "ca_ES", "ca", "C" },
        { "ca_ES", "ca", "it_IT" } },
    { "three_letter_language", { "fur_IT.UTF-8", "fur_IT", "fur", "C" }, { "fur_IT", "fur", "it_IT" } },
    { "un_region", { "es_419.UTF-8", "es_419", "es", "C" }, { "es_419", "es", "it_IT" } },
    { "duplicates_once", { "it_IT", "it_IT.UTF-8", "it", "it.UTF-8" }, { "it_IT", "it" } },
    { "malformed_left_out", { "", "IT_it", "italiano", "i", "it-IT", "it_Italy", "it_IT" }, { "it_IT" } },
};

class SpellingLanguages : public testing::TestWithParam<LanguagesCase> { };

TEST_P(SpellingLanguages, FollowTheLocaleAndAlwaysItalian)
{
    const LanguagesCase& row = GetParam();
    // In modifier_dropped, ca_ES.UTF-8@valencia and ca_ES@valencia both shorten to ca_ES, which is
    // kept once; ca follows, C gives nothing, and it_IT is appended because no Italian entry is
    // present. The language decides that, not the country: fur_IT still gets it_IT added.
    EXPECT_EQ(spelling_languages(row.locale_names), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpellingLanguages, testing::ValuesIn(languages_cases),
    [](const testing::TestParamInfo<LanguagesCase>& row) { return std::string(row.param.name); });

} // namespace
