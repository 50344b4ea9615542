// The basic URL parser: https://url.spec.whatwg.org/#concept-basic-url-parser
//
// NOTE: The standard walks code points; this parser walks the bytes of well-formed UTF-8. Every
//       branch of the state machine tests for ASCII code points only, and every percent-encode set
//       holds all non-ASCII code points, so encoding a code point byte by byte gives the same
//       result. Ill-formed input is first replaced by its scalar value string (U+FFFD for each bad
//       sequence), and the host parser decodes its buffer itself.

#include "code_points.h"
#include "parser.h"
#include "percent_encoding.h"
#include "url.h"

#include <cstddef>
#include <string>

namespace tk::url::detail {

// Validation errors of https://url.spec.whatwg.org/#path-state and its siblings for the code point
// that starts at the pointer. Only decoded when someone listens.
void Parser::report_invalid_url_unit(char32_t byte)
{
    if (!m_validation.wanted())
        return;
    if (byte == '%') {
        auto r = remaining();
        if (r.size() < 2 || !is_ascii_hex_digit(static_cast<unsigned char>(r[0]))
            || !is_ascii_hex_digit(static_cast<unsigned char>(r[1])))
            validation_error("invalid-URL-unit");
        return;
    }
    if (byte >= 0x80 && (byte & 0xC0) == 0x80)
        return; // a continuation byte: its code point was judged at its first byte
    std::size_t i = static_cast<std::size_t>(m_pointer);
    char32_t cp = detail::decode_utf8_at(m_input, i);
    if (!detail::is_url_code_point(cp))
        validation_error("invalid-URL-unit");
}

BasicParseResult Parser::run()
{
    // 4. Let state be state override if given, or scheme start state otherwise.
    m_state = m_state_override.value_or(State::SchemeStart);
    // 5-8. Encoding is UTF-8; buffer is empty; atSignSeen, insideBrackets and passwordTokenSeen
    //      are false; pointer points at the start of input.
    // 9. Keep running the following state machine by switching on state. If after a run pointer
    //    points to the EOF code point, go to the next step. Otherwise, increase pointer by 1 and
    //    continue with the state machine.
    for (;; ++m_pointer) {
        char32_t ch = c();
        Step step = Step::Continue;
        switch (m_state) {
        case State::SchemeStart:
            step = scheme_start_state(ch);
            break;
        case State::Scheme:
            step = scheme_state(ch);
            break;
        case State::NoScheme:
            step = no_scheme_state(ch);
            break;
        case State::SpecialRelativeOrAuthority:
            step = special_relative_or_authority_state(ch);
            break;
        case State::PathOrAuthority:
            step = path_or_authority_state(ch);
            break;
        case State::Relative:
            step = relative_state(ch);
            break;
        case State::RelativeSlash:
            step = relative_slash_state(ch);
            break;
        case State::SpecialAuthoritySlashes:
            step = special_authority_slashes_state(ch);
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            step = special_authority_ignore_slashes_state(ch);
            break;
        case State::Authority:
            step = authority_state(ch);
            break;
        case State::Host:
        case State::Hostname:
            step = host_state(ch);
            break;
        case State::Port:
            step = port_state(ch);
            break;
        case State::File:
            step = file_state(ch);
            break;
        case State::FileSlash:
            step = file_slash_state(ch);
            break;
        case State::FileHost:
            step = file_host_state(ch);
            break;
        case State::PathStart:
            step = path_start_state(ch);
            break;
        case State::Path:
            step = path_state(ch);
            break;
        case State::OpaquePath:
            step = opaque_path_state(ch);
            break;
        case State::Query:
            step = query_state(ch);
            break;
        case State::Fragment:
            step = fragment_state(ch);
            break;
        }
        if (step == Step::Failure)
            return BasicParseResult::Failure;
        if (step == Step::Return)
            return BasicParseResult::Ok;
        if (m_pointer >= static_cast<std::ptrdiff_t>(m_input.size()))
            break;
    }
    // 10. Return url.
    return BasicParseResult::Ok;
}

// -> scheme start state, https://url.spec.whatwg.org/#scheme-start-state
Step Parser::scheme_start_state(char32_t c)
{
    // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
    if (is_ascii_alpha(c)) {
        m_buffer += detail::ascii_lower(static_cast<char>(c));
        m_state = State::Scheme;
    }
    // 2. Otherwise, if state override is not given, set state to no scheme state and decrease
    //    pointer by 1.
    else if (!m_state_override) {
        m_state = State::NoScheme;
        --m_pointer;
    }
    // 3. Otherwise, return failure.
    else {
        return Step::Failure;
    }
    return Step::Continue;
}

// -> scheme state, https://url.spec.whatwg.org/#scheme-state
Step Parser::scheme_state(char32_t c)
{
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
    //    lowercased, to buffer.
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        m_buffer += detail::ascii_lower(static_cast<char>(c));
        return Step::Continue;
    }
    // 2. Otherwise, if c is U+003A (:), then:
    if (c == ':') {
        // 1. If state override is given, then:
        if (m_state_override) {
            // 1. If url's scheme is a special scheme and buffer is not a special scheme, then return.
            // 2. If url's scheme is not a special scheme and buffer is a special scheme, then return.
            if (special() != is_special_scheme(m_buffer))
                return Step::Return;
            // 3. If url includes credentials or has a non-null port, and buffer is "file", then return.
            if ((m_url.includes_credentials() || m_url.port) && m_buffer == "file")
                return Step::Return;
            // 4. If url's scheme is "file" and its host is an empty host, then return.
            if (m_url.scheme == "file" && m_url.host && m_url.host->kind == Host::Kind::Empty)
                return Step::Return;
        }
        // 2. Set url's scheme to buffer.
        set_scheme(std::move(m_buffer));
        m_buffer = std::string {};
        // 3. If state override is given, then: if url's port is url's scheme's default port,
        //    then set url's port to null; return.
        if (m_state_override) {
            if (m_url.port && m_url.port == default_port(m_url.scheme))
                m_url.port.reset();
            return Step::Return;
        }
        // 4. Set buffer to the empty string.
        m_buffer.clear();
        // 5. If url's scheme is "file", then: if remaining does not start with "//",
        //    special-scheme-missing-following-solidus validation error; set state to file state.
        if (m_url.scheme == "file") {
            if (remaining().substr(0, 2) != "//")
                validation_error("special-scheme-missing-following-solidus");
            m_state = State::File;
        }
        // 6. Otherwise, if url is special, base is non-null, and base's scheme is url's scheme:
        //    assert: base is special; set state to special relative or authority state.
        else if (special() && m_base && m_base->scheme == m_url.scheme) {
            m_state = State::SpecialRelativeOrAuthority;
        }
        // 7. Otherwise, if url is special, set state to special authority slashes state.
        else if (special()) {
            m_state = State::SpecialAuthoritySlashes;
        }
        // 8. Otherwise, if remaining starts with an U+002F (/), set state to path or authority
        //    state and increase pointer by 1.
        else if (remaining_starts_with('/')) {
            m_state = State::PathOrAuthority;
            ++m_pointer;
        }
        // 9. Otherwise, set url's path to the empty string and set state to opaque path state.
        else {
            m_url.path.assign(1, std::string {});
            m_url.has_opaque_path = true;
            m_state = State::OpaquePath;
        }
        return Step::Continue;
    }
    // 3. Otherwise, if state override is not given, set buffer to the empty string, state to no
    //    scheme state, and start over (from the first code point in input).
    if (!m_state_override) {
        m_buffer.clear();
        m_state = State::NoScheme;
        m_pointer = -1;
        return Step::Continue;
    }
    // 4. Otherwise, return failure.
    return Step::Failure;
}

// -> no scheme state, https://url.spec.whatwg.org/#no-scheme-state
Step Parser::no_scheme_state(char32_t c)
{
    // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
    //    missing-scheme-non-relative-URL validation error, return failure.
    if (!m_base || (m_base->has_opaque_path && c != '#')) {
        validation_error("missing-scheme-non-relative-URL");
        return Step::Failure;
    }
    // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to base's
    //    scheme, url's path to base's path, url's query to base's query, url's fragment to the
    //    empty string, and set state to fragment state.
    if (m_base->has_opaque_path && c == '#') {
        set_scheme(m_base->scheme);
        m_url.path = m_base->path;
        m_url.has_opaque_path = true;
        m_url.query = m_base->query;
        m_url.fragment.emplace();
        m_state = State::Fragment;
    }
    // 3. Otherwise, if base's scheme is not "file", set state to relative state and decrease
    //    pointer by 1.
    else if (m_base->scheme != "file") {
        m_state = State::Relative;
        --m_pointer;
    }
    // 4. Otherwise, set state to file state and decrease pointer by 1.
    else {
        m_state = State::File;
        --m_pointer;
    }
    return Step::Continue;
}

// -> special relative or authority state, https://url.spec.whatwg.org/#special-relative-or-authority-state
Step Parser::special_relative_or_authority_state(char32_t c)
{
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
    //    authority ignore slashes state and increase pointer by 1.
    if (c == '/' && remaining_starts_with('/')) {
        m_state = State::SpecialAuthorityIgnoreSlashes;
        ++m_pointer;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
    //    relative state and decrease pointer by 1.
    else {
        validation_error("special-scheme-missing-following-solidus");
        m_state = State::Relative;
        --m_pointer;
    }
    return Step::Continue;
}

// -> path or authority state, https://url.spec.whatwg.org/#path-or-authority-state
Step Parser::path_or_authority_state(char32_t c)
{
    // 1. If c is U+002F (/), then set state to authority state.
    if (c == '/') {
        m_state = State::Authority;
    }
    // 2. Otherwise, set state to path state, and decrease pointer by 1.
    else {
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// -> relative state, https://url.spec.whatwg.org/#relative-state
Step Parser::relative_state(char32_t c)
{
    // 1. Assert: base's scheme is not "file".
    // 2. Set url's scheme to base's scheme.
    set_scheme(m_base->scheme);
    // 3. If c is U+002F (/), then set state to relative slash state.
    if (c == '/') {
        m_state = State::RelativeSlash;
    }
    // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus validation
    //    error, set state to relative slash state.
    else if (special() && c == '\\') {
        validation_error("invalid-reverse-solidus");
        m_state = State::RelativeSlash;
    }
    // 5. Otherwise:
    else {
        // 1. Set url's username to base's username, url's password to base's password, url's
        //    host to base's host, url's port to base's port, url's path to a clone of base's
        //    path, and url's query to base's query.
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        // 2. If c is U+003F (?), then set url's query to the empty string, and state to query state.
        if (c == '?') {
            m_url.query.emplace();
            m_state = State::Query;
        }
        // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
        //    fragment state.
        else if (c == '#') {
            m_url.fragment.emplace();
            m_state = State::Fragment;
        }
        // 4. Otherwise, if c is not the EOF code point: set url's query to null; shorten url's
        //    path; set state to path state and decrease pointer by 1.
        else if (c != eof) {
            m_url.query.reset();
            detail::shorten_path(m_url);
            m_state = State::Path;
            --m_pointer;
        }
    }
    return Step::Continue;
}

// -> relative slash state, https://url.spec.whatwg.org/#relative-slash-state
Step Parser::relative_slash_state(char32_t c)
{
    // 1. If url is special and c is U+002F (/) or U+005C (\), then: if c is U+005C (\),
    //    invalid-reverse-solidus validation error; set state to special authority ignore slashes state.
    if (special() && (c == '/' || c == '\\')) {
        if (c == '\\')
            validation_error("invalid-reverse-solidus");
        m_state = State::SpecialAuthorityIgnoreSlashes;
    }
    // 2. Otherwise, if c is U+002F (/), then set state to authority state.
    else if (c == '/') {
        m_state = State::Authority;
    }
    // 3. Otherwise, set url's username to base's username, url's password to base's password,
    //    url's host to base's host, url's port to base's port, state to path state, and then,
    //    decrease pointer by 1.
    else {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// -> special authority slashes state, https://url.spec.whatwg.org/#special-authority-slashes-state
Step Parser::special_authority_slashes_state(char32_t c)
{
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
    //    authority ignore slashes state and increase pointer by 1.
    if (c == '/' && remaining_starts_with('/')) {
        m_state = State::SpecialAuthorityIgnoreSlashes;
        ++m_pointer;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
    //    special authority ignore slashes state and decrease pointer by 1.
    else {
        validation_error("special-scheme-missing-following-solidus");
        m_state = State::SpecialAuthorityIgnoreSlashes;
        --m_pointer;
    }
    return Step::Continue;
}

// -> special authority ignore slashes state, https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
Step Parser::special_authority_ignore_slashes_state(char32_t c)
{
    // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
    //    decrease pointer by 1.
    if (c != '/' && c != '\\') {
        m_state = State::Authority;
        --m_pointer;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error.
    else {
        validation_error("special-scheme-missing-following-solidus");
    }
    return Step::Continue;
}

} // namespace tk::url::detail

namespace tk::url {

BasicParseResult basic_parse(std::string_view input, const URL* base, URL& url, std::optional<State> state_override,
    ValidationHook hook, void* user)
{
    detail::Validation validation { hook, user };
    // 1. If url is not given: set url to a new URL; if input contains any leading or trailing C0
    //    control or space, invalid-URL-unit validation error; remove any leading and trailing C0
    //    control or space from input.
    // NOTE: Callers here always pass a url; a parse without a state override is treated as the
    //       "url is not given" case, which is the only way the standard uses it.
    if (!state_override) {
        std::size_t start = 0, end = input.size();
        while (start < end && detail::is_c0_control_or_space(static_cast<unsigned char>(input[start])))
            ++start;
        while (end > start && detail::is_c0_control_or_space(static_cast<unsigned char>(input[end - 1])))
            --end;
        if (start != 0 || end != input.size())
            validation("invalid-URL-unit");
        input = input.substr(start, end - start);
    }
    // 2. If input contains any ASCII tab or newline, invalid-URL-unit validation error.
    // 3. Remove all ASCII tab or newline from input.
    std::string storage;
    bool has_tab_or_newline = false;
    for (char ch : input)
        has_tab_or_newline = has_tab_or_newline || detail::is_ascii_tab_or_newline(static_cast<unsigned char>(ch));
    if (has_tab_or_newline) {
        validation("invalid-URL-unit");
        storage.reserve(input.size());
        for (char ch : input) {
            if (!detail::is_ascii_tab_or_newline(static_cast<unsigned char>(ch)))
                storage += ch;
        }
        input = storage;
    }
    if (!detail::is_valid_utf8(input)) {
        storage = detail::utf8_sanitize(input);
        input = storage;
    }
    return detail::Parser(input, base, url, state_override, validation).run();
}

} // namespace tk::url
