#include "toolkit/desktop/download_name.h"

#include <string>

namespace tk::desktop {

namespace {

// Longer "extensions" are ordinary parts of the name and may be cut.
constexpr size_t longest_kept_extension = 32;

bool is_trimmed(char c)
{
    return c == '.' || c == ' ';
}

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the control character at `at`, or 0: C0 controls, DEL, and the C1 controls U+0080–U+009F.
size_t control_length(std::string_view text, size_t at)
{
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    if (byte == 0xC2 && at + 1 < text.size()) {
        unsigned char next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F)
            return 2;
    }
    return 0;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // A sequence is at most four bytes; a longer run of continuation bytes is not UTF-8 and is cut as bytes.
    for (int step = 0; step < 3 && end > 0 && is_continuation(static_cast<unsigned char>(text[end])); ++step)
        --end;
    if (is_continuation(static_cast<unsigned char>(text[end])))
        end = bytes;
    text.resize(end);
    return text;
}

void trim(std::string& name)
{
    size_t first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && is_trimmed(name.back()))
        name.pop_back();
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
    for (size_t at = 0; at < suggested.size();) {
        size_t control = control_length(suggested, at);
        if (control == 0) {
            name += suggested[at++];
            continue;
        }
        name += '_';
        at += control;
    }
    trim(name);
    if (name.empty())
        return std::string(fallback_download_name);

    if (name.size() > max_safe_name_bytes) {
        // Keep the extension whole when it is short; shorten the stem.
        size_t ext_at = extension_start(name);
        if (name.size() - ext_at > longest_kept_extension)
            ext_at = name.size();
        std::string extension = name.substr(ext_at);
        name = cut_utf8(name.substr(0, ext_at), max_safe_name_bytes - extension.size()) + extension;
        trim(name);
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
