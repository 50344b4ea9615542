#pragma once

// application/x-www-form-urlencoded, https://url.spec.whatwg.org/#application/x-www-form-urlencoded
// (the list behind URLSearchParams).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tk::url {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// https://url.spec.whatwg.org/#concept-urlencoded-parser (input bytes, UTF-8 results).
NameValueList form_urlencoded_parse(std::string_view input);
// https://url.spec.whatwg.org/#concept-urlencoded-serializer (UTF-8 encoding).
std::string form_urlencoded_serialize(const NameValueList& tuples);

} // namespace tk::url
