/*
 * Turns version text into three numbers and two optional tags, and back. Parsing peels the text
 * from the right: build metadata, then pre-release, then the dotted numbers, each checked once cut
 * off. The first bad part ends parsing with an error that quotes the whole input.
 */
#include "toolkit/semver.h"

#include <charconv>

namespace tk {

namespace {

// A numeric identifier: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view text, uint64_t& out)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    // A value past 64 bits is reported in ec, and the end check refuses trailing characters such
    // as the x in 1x.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc {} && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text)
{
    if (text.empty())
        return false;
    size_t start = 0;
    // The bound includes the size so that a trailing dot is caught: for "a." start reaches 2 and
    // the empty last part is refused.
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        std::string_view part
            = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty())
            return false;
        for (char c : part) {
            bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok)
                return false;
        }
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return true;
}

} // namespace

Result<SemVer> parse_semver(std::string_view text)
{
    SemVer version;
    std::string_view rest = text;
    // The plus is cut first because metadata may hold hyphens: in 1.2.3+a-b, cutting at the dash
    // first would make b a pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build_metadata = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(version.build_metadata))
            return Error { "invalid build metadata in version \"" + std::string(text) + "\"" };
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release))
            return Error { "invalid pre-release in version \"" + std::string(text) + "\"" };
        rest = rest.substr(0, dash);
    }
    uint64_t* parts[] = { &version.major, &version.minor, &version.patch };
    for (int i = 0; i < 3; ++i) {
        size_t dot = rest.find('.');
        std::string_view number = i < 2 ? rest.substr(0, dot) : rest;
        if ((i < 2 && dot == std::string_view::npos) || !parse_number(number, *parts[i]))
            return Error { "invalid version \"" + std::string(text) + "\"" };
        if (i < 2)
            rest = rest.substr(dot + 1);
    }
    return version;
}

std::string SemVer::to_string() const
{
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // Empty means absent, as the parser refuses a bare - or +.
    if (!pre_release.empty())
        text += "-" + pre_release;
    if (!build_metadata.empty())
        text += "+" + build_metadata;
    return text;
}

} // namespace tk
