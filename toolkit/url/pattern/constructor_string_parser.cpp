#include "constructor_string_parser.h"

#include "tokenizer.h"

#include <cassert>
#include <vector>

namespace tk::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
public:
    ConstructorStringParser(std::string_view input, std::vector<Token> token_list)
        : m_input(input)
        , m_token_list(std::move(token_list))
    {
    }

    Result<URLPatternInit> parse(const ProtocolMatchesSpecialScheme& matches_special_scheme);

private:
    void change_state(State new_state, std::size_t skip);
    void rewind();
    void rewind_and_set_state(State state);
    const Token& get_a_safe_token(std::size_t index) const;
    bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const;
    bool is_a_protocol_suffix() const { return is_a_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const;
    bool is_an_identity_terminator() const { return is_a_non_special_pattern_char(m_token_index, "@"); }
    bool is_a_password_prefix() const { return is_a_non_special_pattern_char(m_token_index, ":"); }
    bool is_a_port_prefix() const { return is_a_non_special_pattern_char(m_token_index, ":"); }
    bool is_a_pathname_start() const { return is_a_non_special_pattern_char(m_token_index, "/"); }
    bool is_a_search_prefix() const;
    bool is_a_hash_prefix() const { return is_a_non_special_pattern_char(m_token_index, "#"); }
    bool is_a_group_open() const { return m_token_list[m_token_index].type == TokenType::Open; }
    bool is_a_group_close() const { return m_token_list[m_token_index].type == TokenType::Close; }
    bool is_an_ipv6_open() const { return is_a_non_special_pattern_char(m_token_index, "["); }
    bool is_an_ipv6_close() const { return is_a_non_special_pattern_char(m_token_index, "]"); }
    std::string make_a_component_string() const;
    Result<void> compute_protocol_matches_a_special_scheme_flag(const ProtocolMatchesSpecialScheme&);

    // "A constructor string parser has an associated input, a string, which must be set upon creation."
    std::string_view m_input;
    // "A constructor string parser has an associated token list, a token list, which must be set
    // upon creation."
    std::vector<Token> m_token_list;
    // "A constructor string parser has an associated result, a URLPatternInit, initially set to a
    // new URLPatternInit."
    URLPatternInit m_result;
    // "A constructor string parser has an associated component start, a number, initially set to 0."
    std::size_t m_component_start = 0;
    // "A constructor string parser has an associated token index, a number, initially set to 0."
    std::size_t m_token_index = 0;
    // "A constructor string parser has an associated token increment, a number, initially set to 1."
    std::size_t m_token_increment = 1;
    // "A constructor string parser has an associated group depth, a number, initially set to 0."
    std::size_t m_group_depth = 0;
    // "A constructor string parser has an associated hostname IPv6 bracket depth, a number,
    // initially set to 0."
    // NOTE: signed, since an unbalanced "]" takes it below zero.
    long m_hostname_ipv6_bracket_depth = 0;
    // "A constructor string parser has an associated protocol matches a special scheme flag, a
    // boolean, initially set to false."
    bool m_protocol_matches_a_special_scheme_flag = false;
    // "A constructor string parser has an associated state, a string, initially set to "init"."
    State m_state = State::Init;
};

std::optional<std::string>* result_member(URLPatternInit& result, State state)
{
    switch (state) {
    case State::Protocol:
        return &result.protocol;
    case State::Username:
        return &result.username;
    case State::Password:
        return &result.password;
    case State::Hostname:
        return &result.hostname;
    case State::Port:
        return &result.port;
    case State::Pathname:
        return &result.pathname;
    case State::Search:
        return &result.search;
    case State::Hash:
        return &result.hash;
    case State::Init:
    case State::Authority:
    case State::Done:
        break;
    }
    return nullptr;
}

// https://urlpattern.spec.whatwg.org/#change-state
void ConstructorStringParser::change_state(State new_state, std::size_t skip)
{
    // 1. If parser's state is not "init", not "authority", and not "done", then set parser's
    //    result[parser's state] to the result of running make a component string given parser.
    if (m_state != State::Init && m_state != State::Authority && m_state != State::Done)
        *result_member(m_result, m_state) = make_a_component_string();
    // 2. If parser's state is not "init" and new state is not "done", then:
    if (m_state != State::Init && new_state != State::Done) {
        // 1. If parser's state is "protocol", "authority", "username", or "password"; new state
        //    is "port", "pathname", "search", or "hash"; and parser's result["hostname"] does not
        //    exist, then set parser's result["hostname"] to the empty string.
        bool before_hostname = m_state == State::Protocol || m_state == State::Authority || m_state == State::Username
            || m_state == State::Password;
        if (before_hostname
            && (new_state == State::Port || new_state == State::Pathname || new_state == State::Search
                || new_state == State::Hash)
            && !m_result.hostname)
            m_result.hostname = std::string();
        // 2. If parser's state is "protocol", "authority", "username", "password", "hostname", or
        //    "port"; new state is "search" or "hash"; and parser's result["pathname"] does not
        //    exist, then:
        bool before_pathname = before_hostname || m_state == State::Hostname || m_state == State::Port;
        if (before_pathname && (new_state == State::Search || new_state == State::Hash) && !m_result.pathname) {
            // 1. If parser's protocol matches a special scheme flag is true, then set parser's
            //    result["pathname"] to "/".
            // 2. Otherwise, set parser's result["pathname"] to the empty string.
            m_result.pathname = m_protocol_matches_a_special_scheme_flag ? "/" : "";
        }
        // 3. If parser's state is "protocol", "authority", "username", "password", "hostname",
        //    "port", or "pathname"; new state is "hash"; and parser's result["search"] does not
        //    exist, then set parser's result["search"] to the empty string.
        bool before_search = before_pathname || m_state == State::Pathname;
        if (before_search && new_state == State::Hash && !m_result.search)
            m_result.search = std::string();
    }
    // 3. Set parser's state to new state.
    m_state = new_state;
    // 4. Increment parser's token index by skip.
    m_token_index += skip;
    // 5. Set parser's component start to parser's token index.
    m_component_start = m_token_index;
    // 6. Set parser's token increment to 0.
    m_token_increment = 0;
}

// https://urlpattern.spec.whatwg.org/#rewind
void ConstructorStringParser::rewind()
{
    // 1. Set parser's token index to parser's component start.
    m_token_index = m_component_start;
    // 2. Set parser's token increment to 0.
    m_token_increment = 0;
}

// https://urlpattern.spec.whatwg.org/#rewind-and-set-state
void ConstructorStringParser::rewind_and_set_state(State state)
{
    // 1. Run rewind given parser.
    rewind();
    // 2. Set parser's state to state.
    m_state = state;
}

// https://urlpattern.spec.whatwg.org/#get-a-safe-token
const Token& ConstructorStringParser::get_a_safe_token(std::size_t index) const
{
    // 1. If index is less than parser's token list's size, then return parser's token list[index].
    if (index < m_token_list.size())
        return m_token_list[index];
    // 2. Assert: parser's token list's size is greater than or equal to 1.
    assert(!m_token_list.empty());
    // 3. Let last index be parser's token list's size − 1.
    // 4. Let token be parser's token list[last index].
    const Token& token = m_token_list.back();
    // 5. Assert: token's type is "end".
    assert(token.type == TokenType::End);
    // 6. Return token.
    return token;
}

// https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
bool ConstructorStringParser::is_a_non_special_pattern_char(std::size_t index, std::string_view value) const
{
    // 1. Let token be the result of running get a safe token given parser and index.
    const Token& token = get_a_safe_token(index);
    // 2. If token's value is not value, then return false.
    if (token.value != value)
        return false;
    // 3. If any of the following are true: token's type is "char"; token's type is
    //    "escaped-char"; or token's type is "invalid-char", then return true.
    // 4. Return false.
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar
        || token.type == TokenType::InvalidChar;
}

// https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
bool ConstructorStringParser::next_is_authority_slashes() const
{
    // 1. If the result of running is a non-special pattern char given parser, parser's token
    //    index + 1, and "/" is false, then return false.
    if (!is_a_non_special_pattern_char(m_token_index + 1, "/"))
        return false;
    // 2. If the result of running is a non-special pattern char given parser, parser's token
    //    index + 2, and "/" is false, then return false.
    if (!is_a_non_special_pattern_char(m_token_index + 2, "/"))
        return false;
    // 3. Return true.
    return true;
}

// https://urlpattern.spec.whatwg.org/#is-a-search-prefix
bool ConstructorStringParser::is_a_search_prefix() const
{
    // 1. If result of running is a non-special pattern char given parser, parser's token index
    //    and "?" is true, then return true.
    if (is_a_non_special_pattern_char(m_token_index, "?"))
        return true;
    // 2. If parser's token list[parser's token index]'s value is not "?", then return false.
    if (m_token_list[m_token_index].value != "?")
        return false;
    // 3. Let previous index be parser's token index − 1.
    // 4. If previous index is less than 0, then return true.
    if (m_token_index == 0)
        return true;
    // 5. Let previous token be the result of running get a safe token given parser and previous index.
    const Token& previous_token = get_a_safe_token(m_token_index - 1);
    // 6. If any of the following are true, then return false: previous token's type is "name";
    //    "regexp"; "close"; or "asterisk".
    if (previous_token.type == TokenType::Name || previous_token.type == TokenType::Regexp
        || previous_token.type == TokenType::Close || previous_token.type == TokenType::Asterisk)
        return false;
    // 7. Return true.
    return true;
}

// https://urlpattern.spec.whatwg.org/#make-a-component-string
std::string ConstructorStringParser::make_a_component_string() const
{
    // 1. Assert: parser's token index is less than parser's token list's size.
    assert(m_token_index < m_token_list.size());
    // 2. Let token be parser's token list[parser's token index].
    const Token& token = m_token_list[m_token_index];
    // 3. Let component start token be the result of running get a safe token given parser and
    //    parser's component start.
    const Token& component_start_token = get_a_safe_token(m_component_start);
    // 4. Let component start input index be component start token's index.
    std::size_t component_start_input_index = component_start_token.index;
    // 5. Let end index be token's index.
    std::size_t end_index = token.index;
    // 6. Return the code point substring from component start input index to end index within
    //    parser's input.
    return std::string(m_input.substr(component_start_input_index, end_index - component_start_input_index));
}

// https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
Result<void> ConstructorStringParser::compute_protocol_matches_a_special_scheme_flag(
    const ProtocolMatchesSpecialScheme& matches_special_scheme)
{
    // 1. Let protocol string be the result of running make a component string given parser.
    std::string protocol_string = make_a_component_string();
    // 2. Let protocol component be the result of compiling a component given protocol string,
    //    canonicalize a protocol, and default options.
    // 3. If the result of running protocol component matches a special scheme given protocol
    //    component is true, then set parser's protocol matches a special scheme flag to true.
    TK_TRY_ASSIGN(matches, matches_special_scheme(protocol_string));
    if (matches)
        m_protocol_matches_a_special_scheme_flag = true;
    return {};
}

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
Result<URLPatternInit> ConstructorStringParser::parse(const ProtocolMatchesSpecialScheme& matches_special_scheme)
{
    // 2. While parser's token index is less than parser's token list size:
    while (m_token_index < m_token_list.size()) {
        // 1. Set parser's token increment to 1.
        m_token_increment = 1;
        // 2. If parser's token list[parser's token index]'s type is "end" then:
        if (m_token_list[m_token_index].type == TokenType::End) {
            // 1. If parser's state is "init":
            if (m_state == State::Init) {
                // 1. Run rewind given parser.
                rewind();
                // 2. If the result of running is a hash prefix given parser is true, then run
                //    change state given parser, "hash" and 1.
                if (is_a_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                // 3. Otherwise if the result of running is a search prefix given parser is true:
                else if (is_a_search_prefix()) {
                    // 1. Run change state given parser, "search" and 1.
                    change_state(State::Search, 1);
                }
                // 4. Otherwise:
                else {
                    // 1. Run change state given parser, "pathname" and 0.
                    change_state(State::Pathname, 0);
                }
                // 5. Increment parser's token index by parser's token increment.
                m_token_index += m_token_increment;
                // 6. Continue.
                continue;
            }
            // 2. If parser's state is "authority":
            if (m_state == State::Authority) {
                // 1. Run rewind and set state given parser, and "hostname".
                rewind_and_set_state(State::Hostname);
                // 2. Increment parser's token index by parser's token increment.
                m_token_index += m_token_increment;
                // 3. Continue.
                continue;
            }
            // 3. Run change state given parser, "done" and 0.
            change_state(State::Done, 0);
            // 4. Break.
            break;
        }
        // 3. If the result of running is a group open given parser is true:
        if (is_a_group_open()) {
            // 1. Increment parser's group depth by 1.
            ++m_group_depth;
            // 2. Increment parser's token index by parser's token increment.
            m_token_index += m_token_increment;
            // 3. Continue.
            continue;
        }
        // 4. If parser's group depth is greater than 0:
        if (m_group_depth > 0) {
            // 1. If the result of running is a group close given parser is true, then decrement
            //    parser's group depth by 1.
            if (is_a_group_close()) {
                --m_group_depth;
            }
            // 2. Otherwise:
            else {
                // 1. Increment parser's token index by parser's token increment.
                m_token_index += m_token_increment;
                // 2. Continue.
                continue;
            }
        }
        // 5. Switch on parser's state and run the associated steps:
        switch (m_state) {
        case State::Init:
            // 1. If the result of running is a protocol suffix given parser is true:
            if (is_a_protocol_suffix()) {
                // 1. Run rewind and set state given parser and "protocol".
                rewind_and_set_state(State::Protocol);
            }
            break;
        case State::Protocol:
            // 1. If the result of running is a protocol suffix given parser is true:
            if (is_a_protocol_suffix()) {
                // 1. Run compute protocol matches a special scheme flag given parser.
                TK_TRY(compute_protocol_matches_a_special_scheme_flag(matches_special_scheme));
                // 2. Let next state be "pathname".
                State next_state = State::Pathname;
                // 3. Let skip be 1.
                std::size_t skip = 1;
                // 4. If the result of running next is authority slashes given parser is true:
                if (next_is_authority_slashes()) {
                    // 1. Set next state to "authority".
                    next_state = State::Authority;
                    // 2. Set skip to 3.
                    skip = 3;
                }
                // 5. Otherwise if parser's protocol matches a special scheme flag is true, then
                //    set next state to "authority".
                else if (m_protocol_matches_a_special_scheme_flag) {
                    next_state = State::Authority;
                }
                // 6. Run change state given parser, next state, and skip.
                change_state(next_state, skip);
            }
            break;
        case State::Authority:
            // 1. If the result of running is an identity terminator given parser is true, then run
            //    rewind and set state given parser and "username".
            if (is_an_identity_terminator())
                rewind_and_set_state(State::Username);
            // 2. Otherwise if any of the following are true: the result of running is a pathname
            //    start given parser; the result of running is a search prefix given parser; or the
            //    result of running is a hash prefix given parser, then run rewind and set state
            //    given parser and "hostname".
            else if (is_a_pathname_start() || is_a_search_prefix() || is_a_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            // 1. If the result of running is a password prefix given parser is true, then run
            //    change state given parser, "password", and 1.
            if (is_a_password_prefix())
                change_state(State::Password, 1);
            // 2. Otherwise if the result of running is an identity terminator given parser is
            //    true, then run change state given parser, "hostname", and 1.
            else if (is_an_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            // 1. If the result of running is an identity terminator given parser is true, then run
            //    change state given parser, "hostname", and 1.
            if (is_an_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            // 1. If the result of running is an IPv6 open given parser is true, then increment
            //    parser's hostname IPv6 bracket depth by 1.
            if (is_an_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            // 2. Otherwise if the result of running is an IPv6 close given parser is true, then
            //    decrement parser's hostname IPv6 bracket depth by 1.
            else if (is_an_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            // 3. Otherwise if the result of running is a port prefix given parser is true and
            //    parser's hostname IPv6 bracket depth is zero, then run change state given parser,
            //    "port", and 1.
            else if (is_a_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(State::Port, 1);
            // 4. Otherwise if the result of running is a pathname start given parser is true, then
            //    run change state given parser, "pathname", and 0.
            else if (is_a_pathname_start())
                change_state(State::Pathname, 0);
            // 5. Otherwise if the result of running is a search prefix given parser is true, then
            //    run change state given parser, "search", and 1.
            else if (is_a_search_prefix())
                change_state(State::Search, 1);
            // 6. Otherwise if the result of running is a hash prefix given parser is true, then
            //    run change state given parser, "hash", and 1.
            else if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Port:
            // 1. If the result of running is a pathname start given parser is true, then run
            //    change state given parser, "pathname", and 0.
            if (is_a_pathname_start())
                change_state(State::Pathname, 0);
            // 2. Otherwise if the result of running is a search prefix given parser is true, then
            //    run change state given parser, "search", and 1.
            else if (is_a_search_prefix())
                change_state(State::Search, 1);
            // 3. Otherwise if the result of running is a hash prefix given parser is true, then
            //    run change state given parser, "hash", and 1.
            else if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Pathname:
            // 1. If the result of running is a search prefix given parser is true, then run change
            //    state given parser, "search", and 1.
            if (is_a_search_prefix())
                change_state(State::Search, 1);
            // 2. Otherwise if the result of running is a hash prefix given parser is true, then
            //    run change state given parser, "hash", and 1.
            else if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            // 1. If the result of running is a hash prefix given parser is true, then run change
            //    state given parser, "hash", and 1.
            if (is_a_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
            // 1. Do nothing.
            break;
        case State::Done:
            // 1. Assert: This step is never reached.
            assert(false);
            break;
        }
        // 6. Increment parser's token index by parser's token increment.
        m_token_index += m_token_increment;
    }
    // 3. If parser's result contains "hostname" and not "port", then set parser's result["port"]
    //    to the empty string.
    if (m_result.hostname && !m_result.port)
        m_result.port = std::string();
    // 4. Return parser's result.
    return std::move(m_result);
}

} // namespace

Result<URLPatternInit> parse_a_constructor_string(
    std::string_view input, const ProtocolMatchesSpecialScheme& matches_special_scheme)
{
    // 1. Let parser be a new constructor string parser whose input is input and token list is the
    //    result of running tokenize given input and "lenient".
    TK_TRY_ASSIGN(token_list, tokenize(input, TokenizePolicy::Lenient));
    ConstructorStringParser parser(input, std::move(token_list));
    return parser.parse(matches_special_scheme);
}

} // namespace tk::url::pattern
