/*
 * Checks the XML text built for a Windows toast from a title, a body and a Windows major version.
 * The table compares complete documents, with the expected text assembled by a local helper from
 * pieces that are already escaped. A further test feeds in markup and checks that the document's
 * structure does not grow.
 */
#include "toolkit/notify/toast_xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tk::notify::toast_xml;

struct ToastCase {
    const char* name;
    std::string title;
    std::string body;
    // Rows with 5 and 6 expect the ToastText04 template, rows with 7 and 10 ToastGeneric.
    unsigned windows_major;
    std::string expected;
};

void PrintTo(const ToastCase& c, std::ostream* out)
{
    *out << c.name;
}

// Inserts title and body exactly as given. Rows must therefore pass text already escaped by hand,
// which keeps the expectation independent of the escaping under test. The second text element
// stays empty in both templates.
std::string document(std::string_view binding_template, std::string_view title, std::string_view body)
{
    std::string xml = R"(<toast duration="short"><visual><binding template=")";
    xml += binding_template;
    xml += R"("><text id="1">)";
    xml += title;
    xml += R"(</text><text id="2"></text><text id="3">)";
    xml += body;
    xml += R"(</text></binding></visual><audio silent="true"/></toast>)";
    return xml;
}

// Must stay above the table: within one source file, such objects are initialised in order of
// definition, and the rows copy this string.
const std::string new_message = "Hai un nuovo messaggio in chat.";

// The explicit length in std::string("a\0b", 3) keeps the zero byte, where a plain literal would
// end at it. Some literals are split before a "b" because a hex escape would otherwise swallow
// that letter as another digit. In the controls row, \x01 and \x1f each become U+FFFD while \x7f
// passes through.
const ToastCase toast_cases[] = {
    { "windows_10_generic", "Talvoro", new_message, 10, document("ToastGeneric", "Talvoro", new_message) },
    { "windows_7_text04", "Talvoro", new_message, 6, document("ToastText04", "Talvoro", new_message) },
    { "windows_5_text04", "Talvoro", new_message, 5, document("ToastText04", "Talvoro", new_message) },
    { "windows_7_is_the_first_generic", "T", "B", 7, document("ToastGeneric", "T", "B") },
    { "ampersand_and_angle_brackets", "Tom & <Jerry>", "a<b && c>d", 10,
        document("ToastGeneric", "Tom &amp; &lt;Jerry&gt;", "a&lt;b &amp;&amp; c&gt;d") },
    { "quotes", R"(say "hi")", "it's", 10, document("ToastGeneric", "say &quot;hi&quot;", "it&apos;s") },
    { "markup_stays_text", R"(<text id="2">x</text>)", "<![CDATA[x]]>", 10,
        document("ToastGeneric", "&lt;text id=&quot;2&quot;&gt;x&lt;/text&gt;", "&lt;![CDATA[x]]&gt;") },
    { "entity_is_escaped_again", "&amp;", "&#60;", 10, document("ToastGeneric", "&amp;amp;", "&amp;#60;") },
    { "empty_title_and_body", "", "", 10, document("ToastGeneric", "", "") },
    { "non_ascii_passes_unchanged", "Caffè ☕", "Perché? 日本語 😀", 10,
        document("ToastGeneric", "Caffè ☕", "Perché? 日本語 😀") },
    { "tab_and_line_breaks_kept", "a\tb", "line 1\nline 2\r\n", 10,
        document("ToastGeneric", "a\tb", "line 1\nline 2\r\n") },
    { "controls_become_replacement_characters", std::string("a\0b", 3), "\x01\x1f\x7f", 10,
        document("ToastGeneric",
            "a\xEF\xBF\xBD"
            "b",
            "\xEF\xBF\xBD\xEF\xBF\xBD\x7f") },
    { "noncharacters_fffe_ffff_replaced", "x\xEF\xBF\xBEy", "\xEF\xBF\xBF\xEF\xBF\xBD", 10,
        document("ToastGeneric", "x\xEF\xBF\xBDy", "\xEF\xBF\xBD\xEF\xBF\xBD") },
    { "truncated_sequence_at_end_kept", "\xEF\xBF", "\xEF", 10, document("ToastGeneric", "\xEF\xBF", "\xEF") },
};

class ToastXml : public testing::TestWithParam<ToastCase> { };

TEST_P(ToastXml, BuildsTheExactDocument)
{
    const auto& c = GetParam();
    EXPECT_EQ(toast_xml(c.title, c.body, c.windows_major), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToastXml, testing::ValuesIn(toast_cases),
    [](const testing::TestParamInfo<ToastCase>& row) { return std::string(row.param.name); });

// What a toast must never carry, whatever the page sends: anything beyond the fixed elements and
// attributes comes only from unescaped text.
TEST(ToastXmlShape, HostileTextAddsNoElementOrAttribute)
{
    // Tries to close the text element early and then add elements and attributes of its own.
    const std::string hostile = R"(</text><image src="x"/><actions/><text id="4" launch="y">)";
    const auto xml = toast_xml(hostile, hostile, 10);
    // The fragments include the raw quote or angle bracket. The words themselves do survive as
    // text, for example launch=&quot;y, and that is allowed.
    for (const char* forbidden : { "<image", "<actions", "launch=\"", "<text id=\"4\"", "tag=\"", "group=\"" }) {
        EXPECT_EQ(xml.find(forbidden), std::string::npos) << forbidden;
    }
    size_t elements = 0;
    for (char ch : xml) {
        // Escaped brackets appear as &lt; and are not counted. The hostile text holds four "<" and
        // is used twice, so without escaping the total would be 21.
        elements += ch == '<' ? 1 : 0;
    }
    // toast, visual, binding, three texts and their end tags, the end tags of binding and visual, audio
    // and the end tag of toast.
    EXPECT_EQ(elements, 13u);
}

} // namespace
