#pragma once

// Domain names to ASCII, as the URL Standard asks for them: UTS #46 ToASCII with CheckHyphens=false,
// CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=be_strict, Transitional_Processing=false,
// VerifyDnsLength=be_strict and IgnoreInvalidPunycode=false. The UTS #46 part comes from the
// platform (ICU on Linux, IdnToAscii on Windows); see idna_icu.cpp and idna_win32.cpp.

#include <optional>
#include <string>
#include <string_view>

namespace tk::url {

// https://url.spec.whatwg.org/#concept-domain-to-ascii: nullopt on failure. `domain` is UTF-8.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

namespace detail {

struct Validation;

[[nodiscard]] std::optional<std::string> domain_to_ascii(
    std::string_view domain, bool be_strict, const Validation& validation);

// The platform's UTS #46 ToASCII with the switches above; `domain` is well-formed UTF-8 that
// contains at least one non-ASCII code point, or any domain when be_strict. The result is ASCII.
[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict);

} // namespace detail

} // namespace tk::url
