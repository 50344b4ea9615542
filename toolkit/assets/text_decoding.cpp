/*
 * Decodes percent escapes into raw bytes and repairs arbitrary bytes into well-formed UTF-8. The
 * two functions share no state, and percent_decode may yield bytes that are not UTF-8, so text
 * needs the repair as a separate step after it. The repair is a single pass that copies a
 * multi-byte sequence only once its last byte has been accepted.
 */
#include "toolkit/assets/text_decoding.h"

namespace tk::assets {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

} // namespace

std::string percent_decode(std::string_view input)
{
    std::string output;
    output.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input, so a "%4" at the very end stays as it is. A bad
        // first digit leaves low at -1 too, which lets one test cover every failure. "%2F" gives 2
        // * 16 + 15 = 47, a "/".
        int high = (input[i] == '%' && i + 2 < input.size()) ? hex_value(input[i + 1]) : -1;
        int low = high >= 0 ? hex_value(input[i + 2]) : -1;
        if (low < 0) {
            output += input[i];
            continue;
        }
        output += static_cast<char>(high * 16 + low);
        // Skips the two digits. Decoded output is not scanned again, so "%2541" becomes "%41" and
        // not "A".
        i += 2;
    }
    return output;
}

std::string utf8_replace_invalid(std::span<const uint8_t> bytes)
{
    std::string output;
    output.reserve(bytes.size());

    // The decoder's state, named as in the Encoding Standard. The code point itself is not needed:
    // a well-formed sequence is copied byte for byte.
    int bytes_seen = 0;
    int bytes_needed = 0;
    // The range the next byte must fall in. Some lead bytes narrow it for the second byte alone,
    // and it is widened again once that byte is accepted.
    uint8_t lower_boundary = 0x80;
    uint8_t upper_boundary = 0xBF;
    size_t sequence_start = 0;

    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t byte = bytes[i];
        if (bytes_needed == 0) {
            sequence_start = i;
            if (byte <= 0x7F) {
                output += static_cast<char>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytes_needed = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
                // would encode a surrogate.
                if (byte == 0xE0)
                    lower_boundary = 0xA0;
                if (byte == 0xED)
                    upper_boundary = 0x9F;
                bytes_needed = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // After F0 a second byte below 90 would be overlong; after F4 one above 8F would
                // pass U+10FFFF.
                if (byte == 0xF0)
                    lower_boundary = 0x90;
                if (byte == 0xF4)
                    upper_boundary = 0x8F;
                bytes_needed = 3;
            } else {
                // 80 to C1 and F5 to FF cannot start a sequence, so each such byte is replaced by
                // itself.
                output += replacement_character;
            }
            continue;
        }
        if (byte < lower_boundary || byte > upper_boundary) {
            // The sequence so far is one maximal subpart: replace it and read this byte afresh.
            bytes_needed = 0;
            bytes_seen = 0;
            lower_boundary = 0x80;
            upper_boundary = 0xBF;
            output += replacement_character;
            // The loop's ++i cancels this, so the byte is examined again as a possible lead. A
            // lead byte came before it, so i is at least 1. E2 82 41 gives one U+FFFD and then
            // "A".
            --i;
            continue;
        }
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        ++bytes_seen;
        if (bytes_seen != bytes_needed)
            continue;
        // A well-formed sequence: copy its bytes as they are.
        output.append(reinterpret_cast<const char*>(bytes.data() + sequence_start), i + 1 - sequence_start);
        bytes_needed = 0;
        bytes_seen = 0;
    }
    // The input ended inside a sequence; the whole unfinished tail becomes one replacement.
    if (bytes_needed != 0)
        output += replacement_character;
    return output;
}

std::string utf8_replace_invalid(std::string_view bytes)
{
    return utf8_replace_invalid(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace tk::assets
