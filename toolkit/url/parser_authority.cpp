// The authority states of the basic URL parser (see parser.cpp).

#include "code_points.h"
#include "parser.h"
#include "percent_encoding.h"
#include "url.h"

#include <cstddef>
#include <string>

namespace tk::url::detail {

// -> authority state, https://url.spec.whatwg.org/#authority-state
Step Parser::authority_state(char32_t c)
{
    // 1. If c is U+0040 (@), then:
    if (c == '@') {
        // 1. Invalid-credentials validation error.
        validation_error("invalid-credentials");
        // 2. If atSignSeen is true, then prepend "%40" to buffer.
        if (m_at_sign_seen)
            m_buffer.insert(0, "%40");
        // 3. Set atSignSeen to true.
        m_at_sign_seen = true;
        // 4. For each codePoint in buffer:
        for (char code_point : m_buffer) {
            // 1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
            //    passwordTokenSeen to true and continue.
            if (code_point == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            // 2. Let encodedCodePoints be the result of running UTF-8 percent-encode codePoint
            //    using the userinfo percent-encode set.
            // 3. If passwordTokenSeen is true, then append encodedCodePoints to url's password.
            // 4. Otherwise, append encodedCodePoints to url's username.
            detail::append_percent_encoded(m_password_token_seen ? m_url.password : m_url.username,
                static_cast<unsigned char>(code_point), EncodeSet::Userinfo);
        }
        // 5. Set buffer to the empty string.
        m_buffer.clear();
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
    else if (c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
        // 1. If atSignSeen is true and buffer is the empty string, host-missing validation
        //    error, return failure.
        if (m_at_sign_seen && m_buffer.empty()) {
            validation_error("host-missing");
            return Step::Failure;
        }
        // 2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string,
        //    and set state to host state.
        m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = State::Host;
    }
    // 3. Otherwise, append c to buffer.
    else {
        m_buffer += static_cast<char>(c);
    }
    return Step::Continue;
}

// -> host state and hostname state, https://url.spec.whatwg.org/#host-state
Step Parser::host_state(char32_t c)
{
    // 1. If state override is given and url's scheme is "file", then decrease pointer by 1 and
    //    set state to file host state.
    if (m_state_override && m_url.scheme == "file") {
        --m_pointer;
        m_state = State::FileHost;
    }
    // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
    else if (c == ':' && !m_inside_brackets) {
        // 1. If buffer is the empty string, host-missing validation error, return failure.
        if (m_buffer.empty()) {
            validation_error("host-missing");
            return Step::Failure;
        }
        // 2. If state override is given and state override is hostname state, then return failure.
        if (m_state_override == State::Hostname)
            return Step::Failure;
        // 3. Let host be the result of host parsing buffer with url is not special.
        // 4. If host is failure, then return failure.
        auto host
            = parse_host(m_buffer, special() ? IsOpaque::No : IsOpaque::Yes, m_validation.hook, m_validation.user);
        if (!host)
            return Step::Failure;
        // 5. Set url's host to host, buffer to the empty string, and state to port state.
        m_url.host = std::move(host);
        m_buffer.clear();
        m_state = State::Port;
    }
    // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then decrease pointer
    //    by 1, and then:
    else if (c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
        --m_pointer;
        // 1. If url is special and buffer is the empty string, host-missing validation error,
        //    return failure.
        if (special() && m_buffer.empty()) {
            validation_error("host-missing");
            return Step::Failure;
        }
        // 2. Otherwise, if state override is given, buffer is the empty string, and either url
        //    includes credentials or url's port is non-null, return failure.
        if (m_state_override && m_buffer.empty() && (m_url.includes_credentials() || m_url.port))
            return Step::Failure;
        // 3. Let host be the result of host parsing buffer with url is not special.
        // 4. If host is failure, then return failure.
        auto host
            = parse_host(m_buffer, special() ? IsOpaque::No : IsOpaque::Yes, m_validation.hook, m_validation.user);
        if (!host)
            return Step::Failure;
        // 5. Set url's host to host, buffer to the empty string, and state to path start state.
        m_url.host = std::move(host);
        m_buffer.clear();
        m_state = State::PathStart;
        // 6. If state override is given, then return.
        if (m_state_override)
            return Step::Return;
    }
    // 4. Otherwise:
    else {
        // 1. If c is U+005B ([), then set insideBrackets to true.
        if (c == '[')
            m_inside_brackets = true;
        // 2. If c is U+005D (]), then set insideBrackets to false.
        if (c == ']')
            m_inside_brackets = false;
        // 3. Append c to buffer.
        m_buffer += static_cast<char>(c);
    }
    return Step::Continue;
}

// -> port state, https://url.spec.whatwg.org/#port-state
Step Parser::port_state(char32_t c)
{
    // 1. If c is an ASCII digit, append c to buffer.
    if (is_ascii_digit(c)) {
        m_buffer += static_cast<char>(c);
        return Step::Continue;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); or state override is
    //    given; then:
    if (c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && special()) || m_state_override) {
        // 1. If buffer is not the empty string:
        if (!m_buffer.empty()) {
            // 1. Let port be the mathematical integer value that is represented by buffer in
            //    radix-10 using ASCII digits for digits with values 0 through 9.
            // 2. If port is greater than 2^16 − 1, port-out-of-range validation error, return failure.
            uint32_t port = 0;
            for (char digit : m_buffer) {
                port = port * 10 + static_cast<uint32_t>(digit - '0');
                if (port > 0xFFFF) {
                    validation_error("port-out-of-range");
                    return Step::Failure;
                }
            }
            // 3. Set url's port to null, if port is url's scheme's default port; otherwise to port.
            if (default_port(m_url.scheme) == port)
                m_url.port.reset();
            else
                m_url.port = static_cast<uint16_t>(port);
            // 4. Set buffer to the empty string.
            m_buffer.clear();
            // 5. If state override is given, then return.
            if (m_state_override)
                return Step::Return;
        }
        // 2. If state override is given, then return failure.
        if (m_state_override)
            return Step::Failure;
        // 3. Set state to path start state and decrease pointer by 1.
        m_state = State::PathStart;
        --m_pointer;
        return Step::Continue;
    }
    // 3. Otherwise, port-invalid validation error, return failure.
    validation_error("port-invalid");
    return Step::Failure;
}

} // namespace tk::url::detail
