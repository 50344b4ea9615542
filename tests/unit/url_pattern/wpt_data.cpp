/*
 * Finds a test data file and loads it as JSON. wpt_file checks that the file exists, so a caller
 * can skip with the reason when it does not. load_wpt_json reads the whole text and repairs its
 * surrogate escapes before parsing, since the parser would refuse a lone one.
 */
#include "wpt_data.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tk::url::pattern::test {

std::optional<std::filesystem::path> wpt_file(const std::string& file, std::string& why)
{
    std::filesystem::path path = std::filesystem::path(TALVORO_WPT_DIR) / file;
    if (!std::filesystem::is_regular_file(path)) {
        why = "no URL Pattern test data at " + path.string()
            + " (configure with -DTALVORO_WPT_DIR=<folder holding it>)";
        return std::nullopt;
    }
    return path;
}

namespace {

std::optional<unsigned> escaped_unit(const std::string& text, std::size_t i)
{
    // Also covers an i past the end, which the lookahead for a second escape relies on.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        char c = text[k];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            value |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
        else
            return std::nullopt;
    }
    return value;
}

std::string replace_lone_surrogates(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        auto unit = escaped_unit(text, i);
        if (!unit) {
            // Taking both characters keeps an escaped backslash followed by "ud800" from being
            // read as a surrogate escape.
            out.append(text, i, 2); // another escape, such as "\\" or "\""
            i += 2;
            continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            auto next = escaped_unit(text, i + 6);
            if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
                out.append(text, i, 12);
                i += 12;
                continue;
            }
        }
        if (*unit >= 0xD800 && *unit <= 0xDFFF)
            out += "\\ufffd";
        else
            out.append(text, i, 6);
        i += 6;
    }
    return out;
}

} // namespace

nlohmann::json load_wpt_json(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return nlohmann::json::parse(replace_lone_surrogates(text));
}

} // namespace tk::url::pattern::test
