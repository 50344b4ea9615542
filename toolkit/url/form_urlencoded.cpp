#include "form_urlencoded.h"

#include "code_points.h"
#include "url.h"

namespace tk::url {

NameValueList form_urlencoded_parse(std::string_view input)
{
    NameValueList output;
    auto decode = [](std::string_view bytes) {
        std::string replaced(bytes);
        for (char& c : replaced) {
            if (c == '+')
                c = ' ';
        }
        std::string decoded = percent_decode(replaced);
        return detail::is_valid_utf8(decoded) ? decoded : detail::utf8_sanitize(decoded);
    };
    // 1. Let sequences be the result of splitting input on 0x26 (&).
    // 2. Let output be an initially empty list of name-value tuples.
    // 3. For each byte sequence bytes in sequences:
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view bytes = input.substr(start, end - start);
        start = end + 1;
        // 1. If bytes is the empty byte sequence, then continue.
        if (bytes.empty())
            continue;
        // 2. If bytes contains a 0x3D (=), then let name be the bytes from the start of bytes up
        //    to but excluding its first 0x3D (=), and let value be the bytes, if any, after the
        //    first 0x3D (=) up to the end of bytes.
        // 3. Otherwise, let name have the value of bytes and let value be the empty byte sequence.
        std::string_view name = bytes, value;
        if (auto eq = bytes.find('='); eq != std::string_view::npos) {
            name = bytes.substr(0, eq);
            value = bytes.substr(eq + 1);
        }
        // 4. Replace any 0x2B (+) in name and value with 0x20 (SP).
        // 5. Let nameString and valueString be the result of running UTF-8 decode without BOM
        //    on the percent-decoding of name and value, respectively.
        // 6. Append (nameString, valueString) to output.
        output.emplace_back(decode(name), decode(value));
    }
    // 4. Return output.
    return output;
}

std::string form_urlencoded_serialize(const NameValueList& tuples)
{
    // 1-2. Encoding is UTF-8; let output be the empty string.
    std::string output;
    // 3. For each tuple of tuples:
    for (const auto& [name, value] : tuples) {
        // 1-3. Percent-encode the name and the value after encoding with the
        //      application/x-www-form-urlencoded percent-encode set and true.
        // 4. If output is not the empty string, then append U+0026 (&) to output.
        if (!output.empty())
            output += '&';
        // 5. Append name, followed by U+003D (=), followed by value, to output.
        output += percent_encode(name, EncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
        output += '=';
        output += percent_encode(value, EncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
    }
    // 4. Return output.
    return output;
}

} // namespace tk::url
