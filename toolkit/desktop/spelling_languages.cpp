/*
 * Reduces locale names to language tags in one pass, keeping the order of preference. A name is
 * stripped of codeset and modifier, checked for form, and compared with the tags already kept. The
 * Italian default is added only after all names have been seen.
 */
#include "toolkit/desktop/spelling_languages.h"

#include <algorithm>

namespace tk::desktop {

namespace {

bool all_of(std::string_view text, bool (*test)(char))
{
    // The explicit empty check matters because std::all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "ll" or "lll", optionally "_CC" (a country) or "_NNN" (a UN region).
bool is_language_tag(std::string_view tag)
{
    size_t underscore = tag.find('_');
    std::string_view language = tag.substr(0, underscore);
    // The length test is what drops "C" and "POSIX".
    if (language.size() < 2 || language.size() > 3 || !all_of(language, is_lower))
        return false;
    if (underscore == std::string_view::npos)
        return true;
    std::string_view territory = tag.substr(underscore + 1);
    return (territory.size() == 2 && all_of(territory, is_upper))
        || (territory.size() == 3 && all_of(territory, is_digit));
}

} // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names)
{
    std::vector<std::string> languages;
    bool has_italian = false;
    for (std::string_view name : locale_names) {
        std::string_view tag = name.substr(0, name.find_first_of(".@"));
        if (!is_language_tag(tag))
            continue;
        // Compared after stripping, so "de_DE.UTF-8" and "de_DE@euro" give one entry.
        if (std::find(languages.begin(), languages.end(), tag) != languages.end())
            continue;
        languages.emplace_back(tag);
        // Any territory counts: "it_CH" alone keeps the default from being added.
        has_italian = has_italian || tag.substr(0, tag.find('_')) == "it";
    }
    if (!has_italian)
        languages.emplace_back(always_checked_language);
    return languages;
}

} // namespace tk::desktop
