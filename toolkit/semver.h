/*
 * Declares a plain version value and a parser that reports bad text through Result.
 */
#pragma once

#include "toolkit/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tk {

// A semantic version (https://semver.org): major.minor.patch[-pre-release][+build].
struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre_release;
    std::string build_metadata;

    // Build metadata counts too, so 1.0.0+a and 1.0.0+b differ.
    bool operator==(const SemVer&) const = default;
    std::string to_string() const;
};

Result<SemVer> parse_semver(std::string_view text);

} // namespace tk
