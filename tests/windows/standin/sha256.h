#pragma once

// SHA-256 (FIPS 180-4) of a byte string, as lower-case hexadecimal: what the log reports for scripts and
// bodies, so a test can compare them with what it expects without the bytes themselves.

#include <string>
#include <string_view>

namespace standin {

std::string sha256_hex(std::string_view bytes);

} // namespace standin
