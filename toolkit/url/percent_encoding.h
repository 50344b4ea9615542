#pragma once

// Percent-encode sets as a byte table, shared by the parser and the setters. Internal to toolkit/url.

#include "url.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tk::url::detail {

// The ASCII part of every set: bit N of entry B says whether byte B is in the set whose
// EncodeSet value is N. Each set is the one before it plus a few code points, as the standard
// defines them.
constexpr std::array<uint8_t, 128> make_encode_set_bits()
{
    std::array<uint8_t, 128> bits {};
    auto add = [&](EncodeSet set, std::string_view chars) {
        for (char c : chars)
            bits[static_cast<unsigned char>(c)] |= static_cast<uint8_t>(1u << static_cast<unsigned>(set));
    };
    auto extend = [&](EncodeSet to, EncodeSet from, std::string_view chars) {
        for (auto& entry : bits) {
            if (entry >> static_cast<unsigned>(from) & 1)
                entry |= static_cast<uint8_t>(1u << static_cast<unsigned>(to));
        }
        add(to, chars);
    };
    // https://url.spec.whatwg.org/#c0-control-percent-encode-set: C0 controls and above U+007E.
    for (std::size_t b = 0; b < 0x20; ++b)
        bits[b] |= 1u << static_cast<unsigned>(EncodeSet::C0Control);
    add(EncodeSet::C0Control, "\x7F");
    // https://url.spec.whatwg.org/#fragment-percent-encode-set
    extend(EncodeSet::Fragment, EncodeSet::C0Control, " \"<>`");
    // https://url.spec.whatwg.org/#query-percent-encode-set
    extend(EncodeSet::Query, EncodeSet::C0Control, " \"#<>");
    // https://url.spec.whatwg.org/#special-query-percent-encode-set
    extend(EncodeSet::SpecialQuery, EncodeSet::Query, "'");
    // https://url.spec.whatwg.org/#path-percent-encode-set
    extend(EncodeSet::Path, EncodeSet::Query, "?^`{}");
    // https://url.spec.whatwg.org/#userinfo-percent-encode-set
    extend(EncodeSet::Userinfo, EncodeSet::Path, "/:;=@[\\]|");
    // https://url.spec.whatwg.org/#component-percent-encode-set
    extend(EncodeSet::Component, EncodeSet::Userinfo, "$%&+,");
    // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
    extend(EncodeSet::FormUrlencoded, EncodeSet::Component, "!'()~");
    return bits;
}

inline constexpr std::array<uint8_t, 128> encode_set_bits = make_encode_set_bits();

// https://url.spec.whatwg.org/#code-point-percent-encode-set: true when `byte` (of the UTF-8 form
// of a code point) is encoded in `set`. Bytes of non-ASCII code points are in every set.
constexpr bool in_encode_set(unsigned char byte, EncodeSet set)
{
    return byte >= 0x80 || (encode_set_bits[byte] >> static_cast<unsigned>(set) & 1) != 0;
}

// Appends `byte` percent-encoded when it is in `set`, as it is otherwise. Applied to every byte
// of a code point's UTF-8 form, this is https://url.spec.whatwg.org/#utf-8-percent-encode.
inline void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    if (in_encode_set(byte, set)) {
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    } else {
        out += static_cast<char>(byte);
    }
}

// Appends every byte of `utf8` (assumed well-formed) through append_percent_encoded.
void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set);

} // namespace tk::url::detail
