// The path, query and fragment states of the basic URL parser (see parser.cpp), and the path
// helpers they share with the setters.

#include "code_points.h"
#include "parser.h"
#include "percent_encoding.h"
#include "url.h"

#include <cstddef>
#include <string>

namespace tk::url::detail {

void shorten_path(URL& url)
{
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    auto& path = url.path;
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
    //    letter, then return.
    if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
        return;
    // 4. Remove path's last item, if any.
    if (!path.empty())
        path.pop_back();
}

namespace {

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_path_segment(std::string_view s)
{
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_path_segment(std::string_view s)
{
    auto dot_at = [&](std::size_t& i) {
        if (i < s.size() && s[i] == '.') {
            i += 1;
            return true;
        }
        if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e') {
            i += 3;
            return true;
        }
        return false;
    };
    std::size_t i = 0;
    return dot_at(i) && dot_at(i) && i == s.size();
}

} // namespace

// -> path start state, https://url.spec.whatwg.org/#path-start-state
Step Parser::path_start_state(char32_t c)
{
    // 1. If url is special, then: if c is U+005C (\), invalid-reverse-solidus validation error;
    //    set state to path state; if c is neither U+002F (/) nor U+005C (\), then decrease pointer by 1.
    if (special()) {
        if (c == '\\')
            validation_error("invalid-reverse-solidus");
        m_state = State::Path;
        if (c != '/' && c != '\\')
            --m_pointer;
    }
    // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query to the
    //    empty string and state to query state.
    else if (!m_state_override && c == '?') {
        m_url.query.emplace();
        m_state = State::Query;
    }
    // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's fragment to
    //    the empty string and state to fragment state.
    else if (!m_state_override && c == '#') {
        m_url.fragment.emplace();
        m_state = State::Fragment;
    }
    // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not
    //    U+002F (/), then decrease pointer by 1.
    else if (c != eof) {
        m_state = State::Path;
        if (c != '/')
            --m_pointer;
    }
    // 5. Otherwise, if state override is given and url's host is null, append the empty string
    //    to url's path.
    else if (m_state_override && !m_url.host) {
        m_url.path.emplace_back();
    }
    return Step::Continue;
}

// -> path state, https://url.spec.whatwg.org/#path-state
Step Parser::path_state(char32_t c)
{
    // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is special
    //    and c is U+005C (\); state override is not given and c is U+003F (?) or U+0023 (#);
    //    then:
    const bool is_special = special();
    if (c == eof || c == '/' || (is_special && c == '\\') || (!m_state_override && (c == '?' || c == '#'))) {
        // 1. If url is special and c is U+005C (\), invalid-reverse-solidus validation error.
        if (is_special && c == '\\')
            validation_error("invalid-reverse-solidus");
        bool slash = c == '/' || (is_special && c == '\\');
        // 2. If buffer is a double-dot URL path segment, then: shorten url's path; if neither c
        //    is U+002F (/), nor url is special and c is U+005C (\), append the empty string to
        //    url's path.
        if (is_double_dot_path_segment(m_buffer)) {
            detail::shorten_path(m_url);
            if (!slash)
                m_url.path.emplace_back();
        }
        // 3. Otherwise, if buffer is a single-dot URL path segment and if neither c is U+002F (/),
        //    nor url is special and c is U+005C (\), append the empty string to url's path.
        else if (is_single_dot_path_segment(m_buffer)) {
            if (!slash)
                m_url.path.emplace_back();
        }
        // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
        else {
            // 1. If url's scheme is "file", url's path is empty, and buffer is a Windows drive
            //    letter, then replace the second code point in buffer with U+003A (:).
            //    (This is a (platform-independent) Windows drive letter quirk.)
            if (m_url.scheme == "file" && m_url.path.empty() && detail::is_windows_drive_letter(m_buffer))
                m_buffer[1] = ':';
            // 2. Append buffer to url's path.
            m_url.path.push_back(m_buffer);
        }
        // 5. Set buffer to the empty string.
        m_buffer.clear();
        // 6. If c is U+003F (?), then set url's query to the empty string and state to query state.
        if (c == '?') {
            m_url.query.emplace();
            m_state = State::Query;
        }
        // 7. If c is U+0023 (#), then set url's fragment to the empty string and state to fragment state.
        if (c == '#') {
            m_url.fragment.emplace();
            m_state = State::Fragment;
        }
    }
    // 2. Otherwise, run these steps:
    else {
        // 1. If c is not a URL code point and not U+0025 (%), invalid-URL-unit validation error.
        // 2. If c is U+0025 (%) and remaining does not start with two ASCII hex digits,
        //    invalid-URL-unit validation error.
        report_invalid_url_unit(c);
        // 3. UTF-8 percent-encode c using the path percent-encode set and append the result to buffer.
        detail::append_percent_encoded(m_buffer, static_cast<unsigned char>(c), EncodeSet::Path);
    }
    return Step::Continue;
}

// -> opaque path state, https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
Step Parser::opaque_path_state(char32_t c)
{
    // A caller's URL record (a state override) may not have set up its opaque path yet.
    if (m_url.path.empty())
        m_url.path.emplace_back();
    std::string& path = m_url.path[0];
    // 1. If c is U+003F (?), then set url's query to the empty string and state to query state.
    if (c == '?') {
        m_url.query.emplace();
        m_state = State::Query;
    }
    // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and state to
    //    fragment state.
    else if (c == '#') {
        m_url.fragment.emplace();
        m_state = State::Fragment;
    }
    // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or U+0023 (#),
    //    then append "%20" to url's path; otherwise, append U+0020 SPACE to url's path.
    else if (c == ' ') {
        if (remaining_starts_with('?') || remaining_starts_with('#'))
            path += "%20";
        else
            path += ' ';
    }
    // 4. Otherwise, if c is not the EOF code point: validation errors as in the path state;
    //    UTF-8 percent-encode c using the C0 control percent-encode set and append the result to
    //    url's path.
    else if (c != eof) {
        report_invalid_url_unit(c);
        detail::append_percent_encoded(path, static_cast<unsigned char>(c), EncodeSet::C0Control);
    }
    return Step::Continue;
}

// -> query state, https://url.spec.whatwg.org/#query-state
// NOTE: The standard gathers the query in buffer so that it can be encoded in a document's
//       encoding at the end. The encoding here is always UTF-8, where encoding code point by code
//       point gives the same bytes, so each one goes straight into url's query.
Step Parser::query_state(char32_t c)
{
    // 1. If encoding is not UTF-8 and ... (always UTF-8 here).
    // 2. If one of the following is true: state override is not given and c is U+0023 (#); c is
    //    the EOF code point; then:
    if ((!m_state_override && c == '#') || c == eof) {
        // 1-3. Percent-encode buffer with the (special-)query percent-encode set and append it
        //      to url's query; set buffer to the empty string. (Done as each code point came.)
        // 4. If c is U+0023 (#), then set url's fragment to the empty string and state to
        //    fragment state.
        if (c == '#') {
            m_url.fragment.emplace();
            m_state = State::Fragment;
        }
    }
    // 3. Otherwise, if c is not the EOF code point: validation errors as in the path state;
    //    append c to buffer.
    else if (c != eof) {
        report_invalid_url_unit(c);
        // 2.1. Let queryPercentEncodeSet be the special-query percent-encode set if url is
        //      special; otherwise the query percent-encode set.
        detail::append_percent_encoded(
            *m_url.query, static_cast<unsigned char>(c), special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    }
    return Step::Continue;
}

// -> fragment state, https://url.spec.whatwg.org/#fragment-state
Step Parser::fragment_state(char32_t c)
{
    // 1. If c is not the EOF code point: validation errors as in the path state; UTF-8
    //    percent-encode c using the fragment percent-encode set and append the result to url's
    //    fragment.
    if (c != eof) {
        report_invalid_url_unit(c);
        detail::append_percent_encoded(*m_url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
    }
    return Step::Continue;
}

} // namespace tk::url::detail
