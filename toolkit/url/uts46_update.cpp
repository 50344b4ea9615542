#include "uts46_update.h"

#include "code_points.h"

#include <cstdint>

namespace tk::url::detail {

namespace {

constexpr char32_t ignored = 0xFFFFFFFF;

// The updated status of one code point: its mapping, or `ignored`; 0 when unchanged.
char32_t updated_mapping(char32_t c)
{
    if (c >= 0x10A0 && c <= 0x10C5) // GEORGIAN CAPITAL LETTER AN..HOE -> Nuskhuri
        return c - 0x10A0 + 0x2D00;
    switch (c) {
    case 0x10C7:
        return 0x2D27; // GEORGIAN CAPITAL LETTER YN
    case 0x10CD:
        return 0x2D2D; // GEORGIAN CAPITAL LETTER AEN
    case 0x04C0:
        return 0x04CF; // CYRILLIC LETTER PALOCHKA
    case 0x1E9E:
        return 0x00DF; // LATIN CAPITAL LETTER SHARP S
    case 0x2132:
        return 0x214E; // TURNED CAPITAL F
    case 0x2183:
        return 0x2184; // ROMAN NUMERAL REVERSED ONE HUNDRED
    // CJK compatibility ideographs whose mapping was corrected.
    case 0x2F868:
        return 0x36FC;
    case 0x2F874:
        return 0x5F53;
    case 0x2F91F:
        return 0x243AB;
    case 0x2F95F:
        return 0x7AEE;
    case 0x2F9BF:
        return 0x45D7;
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFFA0: // Hangul fillers
    case 0x17B4:
    case 0x17B5: // Khmer inherent vowels
    case 0x180E: // MONGOLIAN VOWEL SEPARATOR
        return ignored;
    default:
        break;
    }
    if ((c >= 0x206A && c <= 0x206F) || (c >= 0x1D173 && c <= 0x1D17A))
        return ignored;
    return 0;
}

} // namespace

std::string apply_uts46_update(std::string_view domain)
{
    std::string output;
    output.reserve(domain.size());
    for (std::size_t i = 0; i < domain.size();) {
        std::size_t start = i;
        char32_t c = decode_utf8_at(domain, i);
        char32_t mapped = c < 0x80 ? 0 : updated_mapping(c);
        if (mapped == 0)
            output.append(domain.substr(start, i - start));
        else if (mapped != ignored)
            append_utf8(output, mapped);
    }
    return output;
}

} // namespace tk::url::detail
