/*
 * Checks in one pass whether a text is well-formed XML, building no tree, and describes the first
 * problem found. A single position moves through the text: the matter before the root element, the
 * root with all its content, then the matter after it. Open elements are kept on a stack of names,
 * and the document is complete when that stack empties. Names are views into the checked text, so
 * the text must stay in place during the check.
 */
#include "tests/windows/toast_standin/xml_check.h"

#include <cstdio>
#include <set>
#include <vector>

namespace toast_standin {

namespace {

bool is_space(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Outside ASCII every character that XML allows is taken as a name character: the stand-in checks the
// markup a toast is built with, not the finer classes of non-ASCII letters.
bool is_name_start(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' || c >= 0x80;
}

bool is_name_char(wchar_t c)
{
    return is_name_start(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

// Takes a wide integer because a character reference can name a value beyond 16 bits. Surrogates,
// U+FFFE, U+FFFF and the control characters other than tab, line feed and carriage return are left
// out.
bool is_xml_char(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The reading methods share a convention: on success they return true with m_at just past what
// they took; on failure they have called fail and the check must stop. Several expect the caller
// to have seen the opening characters and step over them untested.
class Checker {
public:
    explicit Checker(std::wstring_view text)
        : m_text(text)
    {
    }

    std::optional<std::string> run()
    {
        if (starts(L"\xFEFF"))
            ++m_at;
        // Taken after the byte order mark, so an XML declaration that follows the mark still
        // counts as being at the start.
        m_declaration_at = m_at;
        misc();
        if (m_problem)
            return m_problem;
        // An empty text ends here, and so does one that starts with an end tag or plain words.
        if (!starts(L"<") || m_at + 1 >= m_text.size() || !is_name_start(m_text[m_at + 1]))
            return fail("no root element");
        if (!element())
            return m_problem;
        misc();
        if (m_problem)
            return m_problem;
        // For "<a/>b" the element ends at 4, so the answer is "at character 4: content after the
        // root element".
        if (m_at < m_text.size())
            return fail("content after the root element");
        return std::nullopt;
    }

private:
    std::optional<std::string> fail(const std::string& what)
    {
        // The first problem stays, so a later call cannot replace it. The position counts UTF-16
        // units from zero, with a byte order mark included, and is m_at as it stands; callers move
        // m_at back first where the cause lies earlier.
        if (!m_problem)
            m_problem = "at character " + std::to_string(m_at) + ": " + what;
        return m_problem;
    }

    // substr throws when m_at is past the end, so no method may step beyond the text. Exactly at
    // the end it gives an empty view, which matches none of the prefixes asked for.
    bool starts(std::wstring_view prefix) const { return m_text.substr(m_at, prefix.size()) == prefix; }

    void skip_space()
    {
        while (m_at < m_text.size() && is_space(m_text[m_at]))
            ++m_at;
    }

    // One character that XML may carry (a surrogate pair counts as one), taken; false when there is none.
    bool character()
    {
        // The one false that sets no problem. Callers test for the end of the text first and name
        // what was left unclosed.
        if (m_at >= m_text.size())
            return false;
        unsigned long c = m_text[m_at];
        // U+1F600 is stored as D83D DE00 and moves the position by two. A pair needs no further
        // check, as pairs encode just U+10000 to U+10FFFF. A surrogate without its partner falls
        // through and is refused.
        if (c >= 0xD800 && c <= 0xDBFF && m_at + 1 < m_text.size() && m_text[m_at + 1] >= 0xDC00
            && m_text[m_at + 1] <= 0xDFFF) {
            m_at += 2;
            return true;
        }
        if (!is_xml_char(c) || (c >= 0xD800 && c <= 0xDFFF)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04lX", c);
            fail(std::string("a character XML cannot carry: ") + code);
            return false;
        }
        ++m_at;
        return true;
    }

    // Characters up to `end`, which is taken too.
    bool until(std::wstring_view end, const char* what)
    {
        // The end mark is looked for before the end of the text, so a mark that closes the text
        // exactly is still found.
        while (!starts(end)) {
            if (m_at >= m_text.size()) {
                fail(std::string("unclosed ") + what);
                return false;
            }
            if (!character())
                return false;
        }
        m_at += end.size();
        return true;
    }

    std::optional<std::wstring_view> name()
    {
        size_t start = m_at;
        if (m_at >= m_text.size() || !is_name_start(m_text[m_at])) {
            fail("a name was expected");
            return std::nullopt;
        }
        while (m_at < m_text.size() && is_name_char(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    // Comments, processing instructions and white space, before or after the root element.
    void misc()
    {
        // Returns nothing, so run looks at m_problem afterwards. Comments must be tested before
        // the bare "<!", which would otherwise take them for a document type.
        for (;;) {
            skip_space();
            if (starts(L"<!--")) {
                if (!comment())
                    return;
            } else if (starts(L"<?")) {
                if (!instruction())
                    return;
            } else if (starts(L"<!")) {
                fail("a document type declaration (the stand-in knows no DTD)");
                return;
            } else {
                return;
            }
        }
    }

    bool comment()
    {
        // Stepping over the whole opening keeps its dashes from closing the comment: "<!-->" is
        // unclosed.
        m_at += 4;
        while (!starts(L"-->")) {
            // Reached when the text here is not "-->", so a comment ending in "--->" is refused at
            // its first dash.
            if (starts(L"--")) {
                fail("\"--\" inside a comment");
                return false;
            }
            if (m_at >= m_text.size()) {
                fail("unclosed comment");
                return false;
            }
            if (!character())
                return false;
        }
        m_at += 3;
        return true;
    }

    bool instruction()
    {
        size_t start = m_at;
        m_at += 2;
        auto target = name();
        if (!target)
            return false;
        // Setting bit 0x20 folds ASCII capitals, so "XML" and "Xml" count as well. The length test
        // leaves longer targets such as "xml-stylesheet" as ordinary instructions.
        bool is_xml = target->size() == 3 && (((*target)[0] | 0x20) == L'x') && (((*target)[1] | 0x20) == L'm')
            && (((*target)[2] | 0x20) == L'l');
        // Even one space in front is too much: in " <?xml ...?>" the instruction starts at 1 while
        // the declaration's place is 0. The position goes back so that the message points at the
        // "<?".
        if (is_xml && start != m_declaration_at) {
            m_at = start;
            fail("an XML declaration that is not at the start");
            return false;
        }
        // name stops at the first character that cannot belong to a name, so "<?a+?>" would
        // otherwise pass as target "a".
        if (!starts(L"?>") && (m_at >= m_text.size() || !is_space(m_text[m_at]))) {
            fail("a processing instruction's target must end with white space or \"?>\"");
            return false;
        }
        return until(L"?>", "processing instruction");
    }

    // '&' taken: an entity among the five or a character reference, then ';'.
    bool reference()
    {
        ++m_at;
        if (starts(L"#")) {
            ++m_at;
            // Only a small x marks hexadecimal. "&#X41;" finds no digit and is malformed.
            bool hex = starts(L"x");
            if (hex)
                ++m_at;
            unsigned long value = 0;
            size_t digits = 0;
            while (m_at < m_text.size()) {
                wchar_t c = m_text[m_at];
                int digit = c >= L'0' && c <= L'9'  ? c - L'0'
                    : hex && c >= L'a' && c <= L'f' ? c - L'a' + 10
                    : hex && c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                    : -1;
                if (digit < 0)
                    break;
                // "&#x41;" gives 4, then 4 * 16 + 1 = 65. Once past 0x10FFFF the value stops
                // growing, so a long row of digits cannot overflow and wrap round to an allowed
                // character; the digits are still taken up to the ';'.
                value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + unsigned(digit);
                ++digits;
                ++m_at;
            }
            if (digits == 0 || !starts(L";")) {
                fail("a malformed character reference");
                return false;
            }
            if (!is_xml_char(value)) {
                fail("a character reference to a character XML cannot carry");
                return false;
            }
            ++m_at;
            return true;
        }
        for (std::wstring_view entity : { L"amp;", L"lt;", L"gt;", L"quot;", L"apos;" }) {
            if (starts(entity)) {
                m_at += entity.size();
                return true;
            }
        }
        // Back onto the '&', so that the message points at it.
        --m_at;
        fail("'&' that starts no predefined entity or character reference");
        return false;
    }

    bool attribute_value()
    {
        if (!starts(L"\"") && !starts(L"'")) {
            fail("an attribute value without quotes");
            return false;
        }
        // Only the same kind of quote ends the value; the other kind is an ordinary character
        // inside it.
        wchar_t quote = m_text[m_at++];
        for (;;) {
            if (m_at >= m_text.size()) {
                fail("unclosed attribute value");
                return false;
            }
            wchar_t c = m_text[m_at];
            if (c == quote) {
                ++m_at;
                return true;
            }
            if (c == L'<') {
                fail("raw '<' in an attribute value");
                return false;
            }
            if (c == L'&') {
                if (!reference())
                    return false;
            } else if (!character()) {
                return false;
            }
        }
    }

    // '<' at a name start: the tag up to '>' or '/>'. Pushes the name unless the element is empty.
    bool start_tag(std::vector<std::wstring_view>& open)
    {
        ++m_at;
        auto element_name = name();
        if (!element_name)
            return false;
        std::set<std::wstring_view> seen;
        for (;;) {
            // Noted before the white space is skipped, as it cannot be told afterwards. It is what
            // refuses a="1"b="2", while "<a >" and "<a/>" need no attribute and pass.
            bool spaced = m_at < m_text.size() && is_space(m_text[m_at]);
            skip_space();
            if (starts(L"/>")) {
                m_at += 2;
                return true;
            }
            if (starts(L">")) {
                ++m_at;
                open.push_back(*element_name);
                return true;
            }
            if (m_at >= m_text.size()) {
                fail("unclosed start tag");
                return false;
            }
            if (!spaced) {
                fail("an attribute must follow white space");
                return false;
            }
            size_t attribute_at = m_at;
            auto attribute = name();
            if (!attribute)
                return false;
            // Names are compared as written, prefix included, since namespaces are not resolved.
            // The position returns to the second attribute's name for the message.
            if (!seen.insert(*attribute).second) {
                m_at = attribute_at;
                fail("an attribute given twice");
                return false;
            }
            skip_space();
            if (!starts(L"=")) {
                fail("an attribute without '=' and a value");
                return false;
            }
            ++m_at;
            skip_space();
            if (!attribute_value())
                return false;
        }
    }

    // `open` must not be empty, because its last name is read. element calls this only inside its
    // loop, which ends when the stack is empty.
    bool end_tag(std::vector<std::wstring_view>& open)
    {
        size_t start = m_at;
        m_at += 2;
        auto closed = name();
        if (!closed)
            return false;
        skip_space();
        if (!starts(L">")) {
            fail("an end tag not closed by '>'");
            return false;
        }
        ++m_at;
        // Compared exactly, so "<a></A>" fails. The message points at the start of the end tag,
        // not past it.
        if (*closed != open.back()) {
            m_at = start;
            fail("an end tag that does not match the open element");
            return false;
        }
        open.pop_back();
        return true;
    }

    // The root element and everything in it; a loop rather than recursion, whatever the depth.
    bool element()
    {
        std::vector<std::wstring_view> open;
        if (!start_tag(open))
            return false;
        // The stack empties when the root is closed, or is empty from the start for a root such as
        // "<a/>"; what follows is left to run.
        while (!open.empty()) {
            if (m_at >= m_text.size()) {
                fail("an element that is never closed");
                return false;
            }
            bool ok = true;
            // The order matters: the longer openings come before the test for a bare '<', which
            // refuses whatever is left, a document type inside an element included. "]]>" must be
            // caught before character would take its first bracket as text.
            if (starts(L"</"))
                ok = end_tag(open);
            else if (starts(L"<!--"))
                ok = comment();
            else if (starts(L"<![CDATA[")) {
                // Nine is the length of "<![CDATA[". Inside the section '<' and '&' are plain
                // characters, though each must still be one that XML allows.
                m_at += 9;
                ok = until(L"]]>", "CDATA section");
            } else if (starts(L"<?"))
                ok = instruction();
            else if (starts(L"<") && m_at + 1 < m_text.size() && is_name_start(m_text[m_at + 1]))
                ok = start_tag(open);
            else if (starts(L"<")) {
                fail("raw '<' in text");
                ok = false;
            } else if (starts(L"&"))
                ok = reference();
            else if (starts(L"]]>")) {
                fail("\"]]>\" in text");
                ok = false;
            } else
                ok = character();
            if (!ok)
                return false;
        }
        return true;
    }

    std::wstring_view m_text;
    // Never greater than the length of the text; starts and name depend on it.
    size_t m_at = 0;
    size_t m_declaration_at = 0;
    std::optional<std::string> m_problem;
};

} // namespace

// An empty result means well-formed. The message is a string of its own, so it may outlive the
// text.
std::optional<std::string> xml_problem(std::wstring_view text)
{
    return Checker(text).run();
}

} // namespace toast_standin
