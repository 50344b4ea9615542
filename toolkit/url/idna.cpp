#include "idna.h"

#include "code_points.h"
#include "validation.h"

namespace tk::url {

namespace detail {

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict, const Validation& validation)
{
    // 1. Let result be the result of running Unicode ToASCII with domain_name set to domain,
    //    CheckHyphens set to false, CheckBidi set to true, CheckJoiners set to true,
    //    UseSTD3ASCIIRules set to beStrict, Transitional_Processing set to false,
    //    VerifyDnsLength set to beStrict, and IgnoreInvalidPunycode set to false.
    // NOTE: An ASCII domain is only lower-cased when beStrict is false: the URL Standard keeps
    //       ASCII labels as they are, Punycode-looking ones included ("xn--a" stays "xn--a"), and
    //       the forbidden domain code points below are all the checking they get. This is also
    //       the path that every ordinary host name takes, so it must stay cheap.
    std::optional<std::string> result;
    bool ascii = true;
    for (char c : domain)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && !be_strict) {
        result.emplace(domain);
        for (char& c : *result)
            c = ascii_lower(c);
    } else {
        result = uts46_to_ascii(domain, be_strict);
    }
    // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
    if (!result) {
        validation("domain-to-ASCII");
        return std::nullopt;
    }
    // 3. If beStrict is false:
    if (!be_strict) {
        // 1. If result is the empty string, domain-to-ASCII validation error, return failure.
        if (result->empty()) {
            validation("domain-to-ASCII");
            return std::nullopt;
        }
        // 2. If result contains a forbidden domain code point, domain-invalid-code-point
        //    validation error, return failure.
        for (char c : *result) {
            if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
                validation("domain-invalid-code-point");
                return std::nullopt;
            }
        }
    }
    // 4. Assert: result is not the empty string and does not contain a forbidden domain code point.
    // 5. Return result.
    return result;
}

} // namespace detail

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict)
{
    std::string sanitized;
    if (!detail::is_valid_utf8(domain)) {
        sanitized = detail::utf8_sanitize(domain);
        domain = sanitized;
    }
    return detail::domain_to_ascii(domain, be_strict, detail::Validation {});
}

} // namespace tk::url
