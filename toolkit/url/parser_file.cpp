// The file states of the basic URL parser (see parser.cpp).

#include "code_points.h"
#include "parser.h"
#include "percent_encoding.h"
#include "url.h"

#include <cstddef>
#include <string>

namespace tk::url::detail {

// -> file state, https://url.spec.whatwg.org/#file-state
Step Parser::file_state(char32_t c)
{
    // 1. Set url's scheme to "file".
    set_scheme("file");
    // 2. Set url's host to the empty string.
    m_url.host.emplace();
    // 3. If c is U+002F (/) or U+005C (\), then: if c is U+005C (\), invalid-reverse-solidus
    //    validation error; set state to file slash state.
    if (c == '/' || c == '\\') {
        if (c == '\\')
            validation_error("invalid-reverse-solidus");
        m_state = State::FileSlash;
    }
    // 4. Otherwise, if base is non-null and base's scheme is "file":
    else if (m_base && m_base->scheme == "file") {
        // 1. Set url's host to base's host, url's path to a clone of base's path, and url's query
        //    to base's query.
        m_url.host = m_base->host;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        // 2. If c is U+003F (?), then set url's query to the empty string and state to query state.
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
        // 4. Otherwise, if c is not the EOF code point:
        else if (c != eof) {
            // 1. Set url's query to null.
            m_url.query.reset();
            // 2. If the code point substring from pointer to the end of input does not start
            //    with a Windows drive letter, then shorten url's path.
            if (!detail::starts_with_windows_drive_letter(m_input.substr(static_cast<std::size_t>(m_pointer)))) {
                detail::shorten_path(m_url);
            }
            // 3. Otherwise: file-invalid-Windows-drive-letter validation error; set url's path to « ».
            else {
                validation_error("file-invalid-Windows-drive-letter");
                m_url.path.clear();
            }
            // 4. Set state to path state and decrease pointer by 1.
            m_state = State::Path;
            --m_pointer;
        }
    }
    // 5. Otherwise, set state to path state, and decrease pointer by 1.
    else {
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// -> file slash state, https://url.spec.whatwg.org/#file-slash-state
Step Parser::file_slash_state(char32_t c)
{
    // 1. If c is U+002F (/) or U+005C (\), then: if c is U+005C (\), invalid-reverse-solidus
    //    validation error; set state to file host state.
    if (c == '/' || c == '\\') {
        if (c == '\\')
            validation_error("invalid-reverse-solidus");
        m_state = State::FileHost;
    }
    // 2. Otherwise:
    else {
        // 1. If base is non-null and base's scheme is "file", then:
        if (m_base && m_base->scheme == "file") {
            // 1. Set url's host to base's host.
            m_url.host = m_base->host;
            // 2. If the code point substring from pointer to the end of input does not start with
            //    a Windows drive letter and base's path[0] is a normalized Windows drive letter,
            //    then append base's path[0] to url's path.
            if (!detail::starts_with_windows_drive_letter(m_input.substr(static_cast<std::size_t>(m_pointer)))
                && !m_base->path.empty() && detail::is_normalized_windows_drive_letter(m_base->path[0])) {
                m_url.path.push_back(m_base->path[0]);
            }
        }
        // 2. Set state to path state, and decrease pointer by 1.
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// -> file host state, https://url.spec.whatwg.org/#file-host-state
Step Parser::file_host_state(char32_t c)
{
    // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then
    //    decrease pointer by 1 and then:
    if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --m_pointer;
        // 1. If state override is not given and buffer is a Windows drive letter,
        //    file-invalid-Windows-drive-letter-host validation error, set state to path state.
        //    (buffer is not reset here and instead used in the path state.)
        if (!m_state_override && detail::is_windows_drive_letter(m_buffer)) {
            validation_error("file-invalid-Windows-drive-letter-host");
            m_state = State::Path;
        }
        // 2. Otherwise, if buffer is the empty string, then: set url's host to the empty string;
        //    if state override is given, then return; set state to path start state.
        else if (m_buffer.empty()) {
            m_url.host.emplace();
            if (m_state_override)
                return Step::Return;
            m_state = State::PathStart;
        }
        // 3. Otherwise, run these steps:
        else {
            // 1. Let host be the result of host parsing buffer with url is not special.
            // 2. If host is failure, then return failure.
            auto host
                = parse_host(m_buffer, special() ? IsOpaque::No : IsOpaque::Yes, m_validation.hook, m_validation.user);
            if (!host)
                return Step::Failure;
            // 3. If host is "localhost", then set host to the empty string.
            if (host->kind == Host::Kind::Domain && host->domain_or_opaque == "localhost")
                host.emplace();
            // 4. Set url's host to host.
            m_url.host = std::move(host);
            // 5. If state override is given, then return.
            if (m_state_override)
                return Step::Return;
            // 6. Set buffer to the empty string and state to path start state.
            m_buffer.clear();
            m_state = State::PathStart;
        }
    }
    // 2. Otherwise, append c to buffer.
    else {
        m_buffer += static_cast<char>(c);
    }
    return Step::Continue;
}

} // namespace tk::url::detail
