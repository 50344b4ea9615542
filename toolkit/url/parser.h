#pragma once

// The basic URL parser's state machine and the path helpers of the URL Standard. Internal to
// toolkit/url; the states are defined in parser.cpp, parser_authority.cpp, parser_file.cpp and
// parser_path.cpp.

#include "url.h"
#include "validation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tk::url::detail {

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
constexpr bool is_normalized_windows_drive_letter(std::string_view s)
{
    return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view s)
{
    // 1. Its length is greater than or equal to 2.
    // 2. Its first two code points are a Windows drive letter.
    // 3. Its length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or U+0023 (#).
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2))
        && (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(URL& url);

// The EOF code point.
constexpr char32_t eof = 0x110000;

// What one run of a state asks of the loop.
enum class Step { Continue, Return, Failure };

// One run of https://url.spec.whatwg.org/#concept-basic-url-parser. The members are the
// algorithm's variables (state, buffer, atSignSeen, insideBrackets, passwordTokenSeen, pointer);
// each state is a member function that returns what the loop should do next.
class Parser {
public:
    Parser(std::string_view input, const URL* base, URL& url, std::optional<State> state_override,
        detail::Validation validation)
        : m_input(input)
        , m_base(base)
        , m_url(url)
        , m_state_override(state_override)
        , m_validation(validation)
        , m_special(url.is_special())
    {
    }

    BasicParseResult run();

private:
    char32_t c() const
    {
        return m_pointer >= 0 && static_cast<std::size_t>(m_pointer) < m_input.size()
            ? static_cast<unsigned char>(m_input[static_cast<std::size_t>(m_pointer)])
            : eof;
    }
    // https://url.spec.whatwg.org/#remaining: the substring after pointer.
    std::string_view remaining() const
    {
        auto next = static_cast<std::size_t>(m_pointer + 1);
        return next <= m_input.size() ? m_input.substr(next) : std::string_view {};
    }
    bool remaining_starts_with(char ch) const
    {
        auto r = remaining();
        return !r.empty() && r.front() == ch;
    }
    // url is special; kept current by set_scheme, since the path state asks for every byte.
    bool special() const { return m_special; }
    void set_scheme(std::string scheme)
    {
        m_url.scheme = std::move(scheme);
        m_special = is_special_scheme(m_url.scheme);
    }
    void validation_error(std::string_view what) const { m_validation(what); }
    void report_invalid_url_unit(char32_t cp);

    Step scheme_start_state(char32_t c);
    Step scheme_state(char32_t c);
    Step no_scheme_state(char32_t c);
    Step special_relative_or_authority_state(char32_t c);
    Step path_or_authority_state(char32_t c);
    Step relative_state(char32_t c);
    Step relative_slash_state(char32_t c);
    Step special_authority_slashes_state(char32_t c);
    Step special_authority_ignore_slashes_state(char32_t c);
    Step authority_state(char32_t c);
    Step host_state(char32_t c);
    Step port_state(char32_t c);
    Step file_state(char32_t c);
    Step file_slash_state(char32_t c);
    Step file_host_state(char32_t c);
    Step path_start_state(char32_t c);
    Step path_state(char32_t c);
    Step opaque_path_state(char32_t c);
    Step query_state(char32_t c);
    Step fragment_state(char32_t c);

    std::string_view m_input;
    const URL* m_base;
    URL& m_url;
    std::optional<State> m_state_override;
    detail::Validation m_validation;

    State m_state = State::SchemeStart;
    std::string m_buffer;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
    std::ptrdiff_t m_pointer = 0;
    bool m_special;
};

} // namespace tk::url::detail
