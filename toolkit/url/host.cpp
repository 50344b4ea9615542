#include "code_points.h"
#include "idna.h"
#include "ip_address.h"
#include "percent_encoding.h"
#include "url.h"
#include "validation.h"

namespace tk::url {

namespace {

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<Host> parse_opaque_host(std::string_view input, const detail::Validation& validation)
{
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation
    //    error, return failure.
    for (char c : input) {
        if (detail::is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            validation("host-invalid-code-point");
            return std::nullopt;
        }
    }
    // 2. If input contains a code point that is not a URL code point and not U+0025 (%),
    //    invalid-URL-unit validation error.
    // 3. If input contains a U+0025 (%) and the two code points following it are not ASCII hex
    //    digits, invalid-URL-unit validation error.
    if (validation.wanted()) {
        for (std::size_t i = 0; i < input.size();) {
            std::size_t at = i;
            char32_t c = detail::decode_utf8_at(input, i);
            if (c == '%') {
                if (at + 2 >= input.size() || !detail::is_ascii_hex_digit(static_cast<unsigned char>(input[at + 1]))
                    || !detail::is_ascii_hex_digit(static_cast<unsigned char>(input[at + 2])))
                    validation("invalid-URL-unit");
            } else if (!detail::is_url_code_point(c)) {
                validation("invalid-URL-unit");
            }
        }
    }
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
    //    percent-encode set.
    Host host;
    detail::append_percent_encoded(host.domain_or_opaque, input, EncodeSet::C0Control);
    host.kind = host.domain_or_opaque.empty() ? Host::Kind::Empty : Host::Kind::Opaque;
    return host;
}

} // namespace

std::optional<Host> parse_host(std::string_view input, IsOpaque is_opaque, ValidationHook hook, void* user)
{
    detail::Validation validation { hook, user };
    std::string sanitized;
    if (!detail::is_valid_utf8(input)) {
        sanitized = detail::utf8_sanitize(input);
        input = sanitized;
    }
    // 1. If input starts with U+005B ([), then:
    if (!input.empty() && input.front() == '[') {
        // 1. If input does not end with U+005D (]), IPv6-unclosed validation error, return failure.
        if (input.size() < 2 || input.back() != ']') {
            validation("IPv6-unclosed");
            return std::nullopt;
        }
        // 2. Return the result of IPv6 parsing input with its leading U+005B ([) and trailing
        //    U+005D (]) removed.
        auto address = detail::parse_ipv6(input.substr(1, input.size() - 2), validation);
        if (!address)
            return std::nullopt;
        Host host;
        host.kind = Host::Kind::IPv6;
        host.ipv6 = *address;
        return host;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque == IsOpaque::Yes)
        return parse_opaque_host(input, validation);
    // 3. Assert: input is not the empty string.
    if (input.empty()) {
        validation("host-missing");
        return std::nullopt;
    }
    // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding
    //    of input.
    std::string domain = percent_decode(input);
    if (!detail::is_valid_utf8(domain))
        domain = detail::utf8_sanitize(domain);
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    auto ascii_domain = detail::domain_to_ascii(domain, /*be_strict=*/false, validation);
    if (!ascii_domain)
        return std::nullopt;
    // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    if (detail::ends_in_a_number(*ascii_domain)) {
        auto address = detail::parse_ipv4(*ascii_domain, validation);
        if (!address)
            return std::nullopt;
        Host host;
        host.kind = Host::Kind::IPv4;
        host.ipv4 = *address;
        return host;
    }
    // 8. Return asciiDomain.
    Host host;
    host.kind = Host::Kind::Domain;
    host.domain_or_opaque = std::move(*ascii_domain);
    return host;
}

std::optional<Host> parse_host(std::string_view input, IsOpaque is_opaque)
{
    return parse_host(input, is_opaque, nullptr, nullptr);
}

// https://url.spec.whatwg.org/#concept-host-serializer
std::string Host::serialize() const
{
    std::string output;
    switch (kind) {
    // 1. If host is an IPv4 address, return the result of running the IPv4 serializer on host.
    case Kind::IPv4:
        detail::serialize_ipv4(output, ipv4);
        break;
    // 2. Otherwise, if host is an IPv6 address, return U+005B ([), followed by the result of
    //    running the IPv6 serializer on host, followed by U+005D (]).
    case Kind::IPv6:
        output += '[';
        detail::serialize_ipv6(output, ipv6);
        output += ']';
        break;
    // 3. Otherwise, host is a domain, opaque host, or empty host, return host.
    case Kind::Domain:
    case Kind::Opaque:
    case Kind::Empty:
        output = domain_or_opaque;
        break;
    }
    return output;
}

} // namespace tk::url
