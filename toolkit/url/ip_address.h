#pragma once

// IPv4 and IPv6 address parsers and serializers. Internal to toolkit/url.

#include "validation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tk::url::detail {

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);
// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<uint32_t> parse_ipv4(std::string_view input, const Validation& validation);
// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input, const Validation& validation);
// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4(std::string& output, uint32_t address);
// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6(std::string& output, const std::array<uint16_t, 8>& address);

} // namespace tk::url::detail
