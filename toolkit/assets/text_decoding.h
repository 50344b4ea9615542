#pragma once

// The two text steps of the asset lookup: percent-decoding a request path and reading bytes as UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tk::assets {

// https://url.spec.whatwg.org/#percent-decode: each "%" followed by two hex digits becomes that
// byte; every other byte, a lone "%" included, stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom, re-encoded as UTF-8: each ill-formed
// subsequence (the Encoding Standard's "maximal subpart") becomes one U+FFFD; well-formed input comes
// back unchanged.
[[nodiscard]] std::string utf8_replace_invalid(std::span<const uint8_t> bytes);
[[nodiscard]] std::string utf8_replace_invalid(std::string_view bytes);

} // namespace tk::assets
