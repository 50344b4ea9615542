#include "toolkit/desktop/download_name.h"

#include <string>

namespace tk::desktop {

namespace {

// Room kept for " (9999)".
constexpr size_t counter_room = 7;

bool is_trimmed_at_end(char c)
{
    return c == '.' || c == ' ';
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Where the extension starts: the last dot that is not the first character, moved back over ".tar".
size_t extension_start(std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name.size();
    std::string_view stem = name.substr(0, dot);
    constexpr std::string_view tar = ".tar";
    if (stem.size() > tar.size() && stem.substr(stem.size() - tar.size()) == tar)
        return dot - tar.size();
    return dot;
}

} // namespace

std::string safe_file_name(std::string_view suggested)
{
    size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);

    std::string name;
    for (char c : suggested) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        name += c;
    }
    size_t first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && is_trimmed_at_end(name.back()))
        name.pop_back();
    if (name.empty())
        return std::string(fallback_download_name);

    if (name.size() + counter_room > max_file_name_bytes) {
        // Keep the extension whole when it is short; shorten the stem.
        size_t ext_at = extension_start(name);
        std::string extension = name.substr(ext_at);
        if (extension.size() > 32)
            extension.clear();
        std::string stem = cut_utf8(name.substr(0, ext_at), max_file_name_bytes - counter_room - extension.size());
        name = stem + extension;
    }
    return name;
}

Result<std::string> unique_file_name(std::string_view safe_name, const NameTaken& taken)
{
    if (!taken(safe_name))
        return std::string(safe_name);
    size_t ext_at = extension_start(safe_name);
    std::string_view stem = safe_name.substr(0, ext_at);
    std::string_view extension = safe_name.substr(ext_at);
    for (int counter = 1; counter <= max_counter; ++counter) {
        std::string candidate = std::string(stem) + " (" + std::to_string(counter) + ")" + std::string(extension);
        if (!taken(candidate))
            return candidate;
    }
    return Error { "every name from \"" + std::string(safe_name) + "\" to counter " + std::to_string(max_counter)
        + " is taken" };
}

} // namespace tk::desktop
