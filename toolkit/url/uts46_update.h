#pragma once

// Quirk: brings an older UTS #46 mapping table up to the one the URL Standard's tests use.
//
// Debian 12's ICU 72 carries the UTS #46 data of Unicode 15.0. Unicode 15.1 and 16.0 changed the
// status of a few characters (https://www.unicode.org/reports/tr46/#Modifications): capitals
// whose lower-case forms are valid became "mapped" instead of "disallowed" (Georgian
// Asomtavruli, U+04C0, U+2132, U+2183), U+1E9E maps to U+00DF instead of "ss", some default
// ignorables became "ignored" (Hangul fillers, U+17B4, U+17B5, U+180E, U+206A..U+206F, musical
// formatting controls U+1D173..U+1D17A), and five CJK compatibility ideographs (U+2F868,
// U+2F874, U+2F91F, U+2F95F, U+2F9BF) got corrected mappings. Applying these mappings
// before the platform's own mapping gives the newer result, because every target here is a
// valid code point that the older table maps to itself.
//
// Remove when the platform's UTS #46 data is Unicode 16.0 or later.

#include <string>
#include <string_view>

namespace tk::url::detail {

// `domain` is well-formed UTF-8; the result is too.
std::string apply_uts46_update(std::string_view domain);

} // namespace tk::url::detail
