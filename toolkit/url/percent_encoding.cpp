#include "percent_encoding.h"

#include "code_points.h"

namespace tk::url {

namespace detail {

void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set)
{
    for (char c : utf8)
        append_percent_encoded(out, static_cast<unsigned char>(c), set);
}

} // namespace detail

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding
std::string percent_encode(std::string_view utf8, EncodeSet set, SpaceAsPlus space_as_plus)
{
    // NOTE: The encoding is always UTF-8, so "encode" is the identity on well-formed input;
    // ill-formed input is first read as a scalar value string (U+FFFD for each bad sequence).
    std::string sanitized;
    if (!detail::is_valid_utf8(utf8)) {
        sanitized = detail::utf8_sanitize(utf8);
        utf8 = sanitized;
    }
    // 1-4. Encode, then for each byte of the result:
    std::string output;
    output.reserve(utf8.size());
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        // 1. If spaceAsPlus is true and byte is 0x20 (SP), then append U+002B (+) to output.
        if (space_as_plus == SpaceAsPlus::Yes && byte == 0x20) {
            output += '+';
            continue;
        }
        // 2-4. Percent-encode byte when it is in percentEncodeSet, or append it as is.
        detail::append_percent_encoded(output, byte, set);
    }
    return output;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input)
{
    // 1. Let output be an empty byte sequence.
    std::string output;
    output.reserve(input.size());
    // 2. For each byte byte in input:
    for (std::size_t i = 0; i < input.size(); ++i) {
        // 1. If byte is not 0x25 (%), then append byte to output.
        // 2. Otherwise, if byte is 0x25 (%) and the next two bytes after byte in input are not in
        //    the ranges 0x30 (0) to 0x39 (9), 0x41 (A) to 0x46 (F), and 0x61 (a) to 0x66 (f), all
        //    inclusive, append byte to output.
        if (input[i] != '%' || i + 2 >= input.size() || detail::hex_value(input[i + 1]) < 0
            || detail::hex_value(input[i + 2]) < 0) {
            output += input[i];
            continue;
        }
        // 3. Otherwise: let bytePoint be the two bytes after byte in input, decoded, and then
        //    interpreted as hexadecimal number; append a byte whose value is bytePoint to output;
        //    skip the next two bytes in input.
        output += static_cast<char>(detail::hex_value(input[i + 1]) * 16 + detail::hex_value(input[i + 2]));
        i += 2;
    }
    // 3. Return output.
    return output;
}

} // namespace tk::url
