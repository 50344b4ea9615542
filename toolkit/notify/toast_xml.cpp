/*
 * Builds the toast document by joining fixed markup with two variable parts: the template name,
 * picked from the Windows major version, and the title and body, which pass through the escaper on
 * their way in. Nothing here parses the result, so the escaping alone keeps a "<" in a title from
 * becoming markup.
 */
#include "toolkit/notify/toast_xml.h"

namespace tk::notify {

std::string_view toast_template_for(unsigned windows_major_version)
{
    return windows_major_version > 6 ? "ToastGeneric" : "ToastText04";
}

std::string xml_escape(std::string_view text)
{
    static constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The range test below needs the unsigned value: where char is signed, UTF-8 bytes from
        // 0x80 up would be negative and count as control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '&':
            escaped += "&amp;";
            continue;
        case '<':
            escaped += "&lt;";
            continue;
        case '>':
            escaped += "&gt;";
            continue;
        case '"':
            escaped += "&quot;";
            continue;
        case '\'':
            escaped += "&apos;";
            continue;
        case '\t':
        case '\n':
        case '\r':
            escaped += static_cast<char>(byte);
            continue;
        default:
            break;
        }
        if (byte < 0x20) {
            escaped += replacement_character;
            continue;
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8.
        if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF
            && (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // The mask clears the last bit, so BE and BF both match; the skip of two plus the
            // loop's own step consumes all three bytes.
            escaped += replacement_character;
            i += 2;
            continue;
        }
        escaped += static_cast<char>(byte);
    }
    return escaped;
}

std::string toast_xml(std::string_view title, std::string_view body, unsigned windows_major_version)
{
    std::string xml;
    xml += R"(<toast duration="short"><visual><binding template=")";
    xml += toast_template_for(windows_major_version);
    xml += R"("><text id="1">)";
    xml += xml_escape(title);
    // The second line is the subtitle, which these notifications never carry.
    xml += R"(</text><text id="2"></text><text id="3">)";
    xml += xml_escape(body);
    xml += R"(</text></binding></visual><audio silent="true"/></toast>)";
    return xml;
}

} // namespace tk::notify
