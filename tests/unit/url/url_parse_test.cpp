// Cases the WPT data does not reach: ill-formed UTF-8, the validation hook, host kinds as values,
// the encode sets and decoding, and the state overrides the URL Pattern relies on.

#include "toolkit/url/form_urlencoded.h"
#include "toolkit/url/idna.h"
#include "toolkit/url/url.h"
#include "wpt_data.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace tk::url {
namespace {

std::string safe_name(std::string name)
{
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// ---- Ill-formed UTF-8 is read as U+FFFD, never passed on raw. ----

struct Utf8Case {
    const char* name;
    std::string input;
    const char* href; // nullptr: failure
};

class IllFormedUtf8 : public testing::TestWithParam<Utf8Case> { };

// The whole serialized address is compared, so a row also shows that the bytes around the bad
// sequence survive.
TEST_P(IllFormedUtf8, BecomesReplacementCharacter)
{
    const auto& c = GetParam();
    auto url = parse(c.input);
    if (!c.href) {
        // The address is printed only if the parse unexpectedly succeeded; on the expected failure
        // there is no value to read.
        EXPECT_FALSE(url) << url->href();
        return;
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), c.href);
}

// A truncated but so far valid sequence gives one replacement character, so E2 82 becomes a single
// %EF%BF%BD. Bytes that can never start or continue a valid sequence count one by one: C0 AF gives
// two and the surrogate ED A0 80 three. Literals are split after an escape such as \x80 because a
// following "b" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Url, IllFormedUtf8,
    testing::Values(Utf8Case { "lone_continuation_in_path",
                        "http://h/a\x80"
                        "b",
                        "http://h/a%EF%BF%BDb" },
        Utf8Case { "truncated_sequence_at_end", "http://h/?q=\xE2\x82", "http://h/?q=%EF%BF%BD" },
        Utf8Case { "overlong_slash_is_not_a_slash",
            "http://h/a\xC0\xAF"
            "b",
            "http://h/a%EF%BF%BD%EF%BF%BDb" },
        Utf8Case { "surrogate_in_fragment", "http://h/#\xED\xA0\x80", "http://h/#%EF%BF%BD%EF%BF%BD%EF%BF%BD" },
        Utf8Case { "opaque_path", "sc:\xFF", "sc:%EF%BF%BD" },
        Utf8Case { "in_host_is_refused",
            "http://a\xFF"
            "b/",
            nullptr },
        Utf8Case { "in_opaque_host_is_encoded",
            "sc://a\xFF"
            "b/",
            "sc://a%EF%BF%BDb/" }),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Validation errors reach the hook and never change the result. ----

struct ValidationCase {
    const char* name;
    const char* input;
    const char* base;
    const char* error; // the first error the hook must see
    bool parses;
};

// The hook passed to parse. `user` is the pointer given beside it, here the vector of error names;
// each name is copied into a string, so the list does not depend on how long the view stays valid.
void collect(std::string_view what, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(what);
}

class ValidationHookErrors : public testing::TestWithParam<ValidationCase> { };

// Parses the same input with and without the hook and requires equal results, so listening for
// errors cannot alter the outcome.
TEST_P(ValidationHookErrors, AreReportedByName)
{
    const auto& c = GetParam();
    std::optional<URL> base;
    if (c.base)
        base = parse(c.base);
    std::vector<std::string> errors;
    // The parser takes the base as a pointer, where null means that there is none.
    auto with_hook = parse(c.input, base ? &*base : nullptr, collect, &errors);
    auto without_hook = parse(c.input, base ? &*base : nullptr);
    EXPECT_EQ(with_hook.has_value(), c.parses);
    EXPECT_EQ(with_hook, without_hook);
    ASSERT_FALSE(errors.empty());
    // The expected name may stand anywhere in the list, since one input can report several errors.
    // Only the first one seen is printed on a failure.
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << "saw " << errors.front();
}

// Rows ending in true are errors the parser recovers from; rows ending in false also make the
// parse fail. Port 65536 is one above the largest port, "[1:2]" has two of the eight pieces an
// IPv6 address needs, and "a%25b" decodes to "a%b", whose percent sign a domain may not contain.
INSTANTIATE_TEST_SUITE_P(Url, ValidationHookErrors,
    testing::Values(ValidationCase { "leading_space", " http://h/", nullptr, "invalid-URL-unit", true },
        ValidationCase { "tab_inside", "http://h/a\tb", nullptr, "invalid-URL-unit", true },
        ValidationCase { "credentials", "http://u:p@h/", nullptr, "invalid-credentials", true },
        ValidationCase { "backslash", "http:\\\\h\\", nullptr, "invalid-reverse-solidus", true },
        ValidationCase { "missing_slashes", "http:h", nullptr, "special-scheme-missing-following-solidus", true },
        ValidationCase { "hex_ipv4_part", "http://0x7f.1/", nullptr, "IPv4-non-decimal-part", true },
        ValidationCase { "bad_percent_in_path", "http://h/%zz", nullptr, "invalid-URL-unit", true },
        ValidationCase { "port_out_of_range", "http://h:65536/", nullptr, "port-out-of-range", false },
        ValidationCase { "port_invalid", "http://h:8a/", nullptr, "port-invalid", false },
        ValidationCase { "host_missing", "http://u@/", nullptr, "host-missing", false },
        ValidationCase { "no_scheme_no_base", "foo", nullptr, "missing-scheme-non-relative-URL", false },
        ValidationCase { "forbidden_domain_code_point", "http://a%25b/", nullptr, "domain-invalid-code-point", false },
        ValidationCase { "ipv6_unclosed", "http://[::1/", nullptr, "IPv6-unclosed", false },
        ValidationCase { "ipv6_too_few_pieces", "http://[1:2]/", nullptr, "IPv6-too-few-pieces", false },
        ValidationCase { "ipv4_in_ipv6_too_few", "http://[::1.2.3]/", nullptr, "IPv4-in-IPv6-too-few-parts", false },
        ValidationCase { "drive_letter_host", "file://c:/x", nullptr, "file-invalid-Windows-drive-letter-host", true },
        ValidationCase { "opaque_host_forbidden", "sc://a<b/", nullptr, "host-invalid-code-point", false }),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Hosts as values: the kind and the parts, not only their serialization. ----

struct HostCase {
    const char* input;
    IsOpaque is_opaque;
    // Not checked when `serialized` is null, because a failed parse gives no host to compare.
    Host::Kind kind;
    const char* serialized; // nullptr: failure
};

class HostParser : public testing::TestWithParam<HostCase> { };

// Checks the kind as well as the text, since the text alone cannot tell a domain from an opaque
// host.
TEST_P(HostParser, GivesKindAndSerialization)
{
    const auto& c = GetParam();
    auto host = parse_host(c.input, c.is_opaque);
    if (!c.serialized) {
        EXPECT_FALSE(host) << host->serialize();
        return;
    }
    ASSERT_TRUE(host);
    EXPECT_EQ(host->kind, c.kind);
    EXPECT_EQ(host->serialize(), c.serialized);
}

INSTANTIATE_TEST_SUITE_P(Url, HostParser,
    testing::Values(HostCase { "Hub.Talvoro.IT", IsOpaque::No, Host::Kind::Domain, "hub.talvoro.it" },
        HostCase { "127.0.0.1", IsOpaque::No, Host::Kind::IPv4, "127.0.0.1" },
        HostCase { "0x7F.1", IsOpaque::No, Host::Kind::IPv4, "127.0.0.1" },
        HostCase { "017700000001", IsOpaque::No, Host::Kind::IPv4, "127.0.0.1" },
        HostCase { "4294967295", IsOpaque::No, Host::Kind::IPv4, "255.255.255.255" },
        HostCase { "4294967296", IsOpaque::No, Host::Kind::IPv4, nullptr },
        HostCase { "1.2.3.4.5", IsOpaque::No, Host::Kind::IPv4, nullptr },
        HostCase { "1.2.3.09", IsOpaque::No, Host::Kind::IPv4, nullptr },
        HostCase { "example.0x", IsOpaque::No, Host::Kind::IPv4, nullptr },
        HostCase { "[0:0:0:0:0:0:0:1]", IsOpaque::No, Host::Kind::IPv6, "[::1]" },
        HostCase { "[1:0:0:2:0:0:0:3]", IsOpaque::No, Host::Kind::IPv6, "[1:0:0:2::3]" },
        HostCase { "[::ffff:192.168.0.1]", IsOpaque::No, Host::Kind::IPv6, "[::ffff:c0a8:1]" },
        HostCase { "[1::2::3]", IsOpaque::No, Host::Kind::IPv6, nullptr },
        HostCase { "b\xC3\xBC"
                   "cher.de",
            IsOpaque::No, Host::Kind::Domain, "xn--bcher-kva.de" },
        HostCase { "%F0%9F%92%A9.la", IsOpaque::No, Host::Kind::Domain, "xn--ls8h.la" },
        HostCase { "xn--a", IsOpaque::No, Host::Kind::Domain, "xn--a" },
        HostCase { "a b", IsOpaque::No, Host::Kind::Domain, nullptr },
        HostCase { "Ex%41mple", IsOpaque::Yes, Host::Kind::Opaque, "Ex%41mple" },
        HostCase { "\xC3\xA9t\xC3\xA9", IsOpaque::Yes, Host::Kind::Opaque, "%C3%A9t%C3%A9" },
        HostCase { "", IsOpaque::Yes, Host::Kind::Empty, "" },
        HostCase { "", IsOpaque::No, Host::Kind::Domain, nullptr }),
    [](const auto& p) { return safe_name(std::to_string(p.index) + "_" + p.param.input); });

// ---- Percent-encode sets, one character that separates each from the next. ----

struct EncodeCase {
    const char* name;
    EncodeSet set;
    const char* input;
    const char* expected;
    // Defaults to No, so only the form row has to name it.
    SpaceAsPlus space_as_plus = SpaceAsPlus::No;
};

class PercentEncode : public testing::TestWithParam<EncodeCase> { };

// Inputs mix characters inside the set with some outside it, so encoding too much fails just like
// encoding too little.
TEST_P(PercentEncode, EncodesExactlyItsSet)
{
    const auto& c = GetParam();
    EXPECT_EQ(percent_encode(c.input, c.set, c.space_as_plus), c.expected);
}

// The query and special-query rows differ in the apostrophe, which only the latter encodes. The
// userinfo row leaves '$' alone while the component row encodes it. The form row turns the space
// into '+' and keeps '*'. Bytes above 0x7F are encoded in the C0 control set too, so C3 A9 becomes
// %C3%A9.
INSTANTIATE_TEST_SUITE_P(Url, PercentEncode,
    testing::Values(EncodeCase { "c0_control", EncodeSet::C0Control, "\x01 \"#\x7F\xC3\xA9", "%01 \"#%7F%C3%A9" },
        EncodeCase { "fragment", EncodeSet::Fragment, " \"<>`#?", "%20%22%3C%3E%60#?" },
        EncodeCase { "query", EncodeSet::Query, " \"#<>'", "%20%22%23%3C%3E'" },
        EncodeCase { "special_query", EncodeSet::SpecialQuery, "'?", "%27?" },
        EncodeCase { "path", EncodeSet::Path, "?^`{}/", "%3F%5E%60%7B%7D/" },
        EncodeCase { "userinfo", EncodeSet::Userinfo, "/:;=@[\\]|$", "%2F%3A%3B%3D%40%5B%5C%5D%7C$" },
        EncodeCase { "component", EncodeSet::Component, "$%&+,!", "%24%25%26%2B%2C!" },
        EncodeCase { "form", EncodeSet::FormUrlencoded, "!'()~ *", "%21%27%28%29%7E+*", SpaceAsPlus::Yes },
        EncodeCase { "ill_formed_input", EncodeSet::Path, "\xFF", "%EF%BF%BD" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PercentDecode, DecodesOnlyWellFormedEscapes)
{
    // "%zz" has no hex digits and "%4" is cut short, so both stay as written; neither is dropped
    // or treated as an error.
    EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
    EXPECT_EQ(percent_decode("%c3%A9%"), "\xC3\xA9%");
    // The expected value is built by length because a string made from the literal "\0" would be
    // empty.
    EXPECT_EQ(percent_decode(std::string_view("%00", 3)), std::string(1, '\0'));
}

// ---- State overrides as the URL Pattern's canonicalisation uses them. ----

struct OverrideCase {
    const char* name;
    const char* url;
    State state;
    const char* input;
    // Ok does not mean that the address changed: a switch from http to foo is ignored and still
    // returns Ok.
    BasicParseResult result;
    // The whole address afterwards. In the Failure rows it equals the starting address, so a
    // rejected input must leave the record untouched.
    const char* href_after;
};

class StateOverride : public testing::TestWithParam<OverrideCase> { };

// Runs the parser on an existing record from a given state, as a setter for one part would, and
// compares the whole address so that a change to any other part shows.
TEST_P(StateOverride, ChangesOnlyItsPart)
{
    const auto& c = GetParam();
    URL url = *parse(c.url);
    // The parser adds to the part it is working on, so the old content has to be emptied first.
    // Without this, new path segments would follow the old ones.
    if (c.state == State::PathStart)
        url.path.clear();
    // An absent query is different from an empty one; the parser needs an empty string in place to
    // write into. The fragment below is prepared for the same reason.
    if (c.state == State::Query)
        url.query.emplace();
    if (c.state == State::Fragment)
        url.fragment.emplace();
    // An opaque path is held as a single string, so it is reset to one empty entry rather than to
    // an empty list. "data:x" with the input "a b" plus byte 01 then gives "data:a b%01", without
    // the old x.
    if (c.state == State::OpaquePath)
        url.path.assign(1, "");
    EXPECT_EQ(basic_parse(c.input, nullptr, url, c.state), c.result);
    EXPECT_EQ(url.href(), c.href_after);
}

// With a state override, delimiters of later parts lose their meaning: in a path, '?' and '#' are
// encoded as %3F and %23 instead of ending it. The port reads its leading digits, so "8080x" sets
// 8080, while "x" has none and fails. Changing http with port 443 to https drops the port, since
// it is now the default.
INSTANTIATE_TEST_SUITE_P(Url, StateOverride,
    testing::Values(OverrideCase { "scheme_special_to_special", "http://h/", State::SchemeStart,
                        "wss:", BasicParseResult::Ok, "wss://h/" },
        OverrideCase { "scheme_special_to_other_ignored", "http://h/", State::SchemeStart, "foo:", BasicParseResult::Ok,
            "http://h/" },
        OverrideCase { "scheme_drops_default_port", "http://h:443/", State::SchemeStart, "https:", BasicParseResult::Ok,
            "https://h/" },
        OverrideCase {
            "scheme_invalid", "http://h/", State::SchemeStart, "1x:", BasicParseResult::Failure, "http://h/" },
        OverrideCase { "hostname_rejects_port", "https://dummy.invalid/", State::Hostname, "a.b:80",
            BasicParseResult::Failure, "https://dummy.invalid/" },
        OverrideCase { "hostname_ipv6", "https://dummy.invalid/", State::Hostname, "[::1]", BasicParseResult::Ok,
            "https://[::1]/" },
        OverrideCase { "host_with_port", "https://dummy.invalid/", State::Host, "a.b:8080", BasicParseResult::Ok,
            "https://a.b:8080/" },
        OverrideCase { "port_trailing_garbage", "https://dummy.invalid/", State::Port, "8080x", BasicParseResult::Ok,
            "https://dummy.invalid:8080/" },
        OverrideCase { "port_not_a_number", "https://dummy.invalid/", State::Port, "x", BasicParseResult::Failure,
            "https://dummy.invalid/" },
        OverrideCase { "path_dot_segments", "https://dummy.invalid/", State::PathStart, "/a/./b/../c",
            BasicParseResult::Ok, "https://dummy.invalid/a/c" },
        OverrideCase { "path_keeps_question_mark", "https://dummy.invalid/", State::PathStart, "/a?b#c",
            BasicParseResult::Ok, "https://dummy.invalid/a%3Fb%23c" },
        OverrideCase { "query_keeps_hash", "https://dummy.invalid/", State::Query, "a=#'", BasicParseResult::Ok,
            "https://dummy.invalid/?a=%23%27" },
        OverrideCase { "fragment", "https://dummy.invalid/", State::Fragment, "a b", BasicParseResult::Ok,
            "https://dummy.invalid/#a%20b" },
        OverrideCase { "opaque_path", "data:x", State::OpaquePath, "a b\x01", BasicParseResult::Ok, "data:a b%01" }),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Records, not only strings: the parts the access check reads. ----

TEST(UrlRecord, HubAddressHasTheExpectedParts)
{
    // Each part of this address needs normalising: scheme and host are lower-cased, 443 is dropped
    // as the https default, and ".." removes "dashboard-login". The final slash leaves an empty
    // last segment, hence { "chat", "" }.
    auto url = parse("HTTPS://Hub.Talvoro.IT:443/dashboard-login/../chat/?a=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    ASSERT_TRUE(url->host);
    EXPECT_EQ(url->host->kind, Host::Kind::Domain);
    EXPECT_EQ(url->host->domain_or_opaque, "hub.talvoro.it");
    EXPECT_FALSE(url->port) << "the default port is never stored";
    EXPECT_EQ(url->path, (std::vector<std::string> { "chat", "" }));
    EXPECT_EQ(url->query, "a=1");
    EXPECT_EQ(url->fragment, "top");
    EXPECT_EQ(url->origin(), "https://hub.talvoro.it");
}

// A refused address passes as well as one with another host. Text before '@' is user information,
// so the second input has the host evil.example. A backslash counts as a slash in https, so the
// third ends its host before the '@'. In the fourth, %2E decodes to a dot, but %00 decodes to a
// character no domain may contain.
TEST(UrlRecord, LookalikeHostsDoNotBecomeTheHub)
{
    // Each of these must not end up with the host hub.talvoro.it.
    for (const char* input : { "https://hub.talvoro.it.evil.example/", "https://hub.talvoro.it@evil.example/",
             "https://evil.example\\@hub.talvoro.it/", "https://hub%2Etalvoro.it%00/" }) {
        auto url = parse(input);
        if (url) {
            EXPECT_NE(url->hostname(), "hub.talvoro.it") << input;
        }
    }
}

TEST(UrlRecord, OpaquePathAndOrigins)
{
    // A blob address takes its origin from the address inside it, here the hub's. With a data:
    // address inside there is none to take, so the next blob check gives "null".
    auto blob = parse("blob:https://hub.talvoro.it/uuid");
    ASSERT_TRUE(blob);
    EXPECT_TRUE(blob->has_opaque_path);
    EXPECT_EQ(blob->origin(), "https://hub.talvoro.it");
    EXPECT_EQ(parse("blob:data:x")->origin(), "null");
    EXPECT_EQ(parse("file:///etc/hosts")->origin(), "null");
    // A custom scheme has an opaque origin, serialized as "null" just like the file address above,
    // so the origin text cannot tell such pages apart.
    EXPECT_EQ(parse("talvoro://localhost/index.html")->origin(), "null");
}

TEST(DomainToAscii, StrictModeAppliesStd3AndLengths)
{
    // Only this one conversion is left out under Wine, with a printed note; the checks below run
    // everywhere.
    if (tk::url::test::running_under_wine())
        std::cout << "[ skipped  ] B\xC3\xBC"
                     "cher.de in strict mode ("
                  << tk::url::test::wine_idna_reason << ")\n";
    else
        EXPECT_EQ(domain_to_ascii("B\xC3\xBC"
                                  "cher.de",
                      true),
            "xn--bcher-kva.de");
    // The same name is refused in strict mode and accepted on the next line without it, so the
    // underscore rule hangs on the flag alone.
    EXPECT_FALSE(domain_to_ascii("a_b.example", true)) << "UseSTD3ASCIIRules refuses '_'";
    EXPECT_EQ(domain_to_ascii("a_b.example", false), "a_b.example");
    // A DNS label holds at most 63 characters, so 64 is the shortest length that must fail. The
    // empty label in "a..b" is refused in strict mode as well.
    EXPECT_FALSE(domain_to_ascii(std::string(64, 'a') + ".example", true)) << "VerifyDnsLength";
    EXPECT_FALSE(domain_to_ascii("a..b", true));
    // The bytes are U+200D, a zero-width joiner, with no character before it that would permit it.
    // It is refused even without strict mode.
    EXPECT_FALSE(domain_to_ascii("\xE2\x80\x8D.example", false)) << "CheckJoiners";
}

TEST(FormUrlencoded, ParsesAndSerializesLikeSearchParams)
{
    // The empty piece between "&&" is skipped, '+' becomes a space, "c" without '=' gets an empty
    // value, "=d" keeps an empty name, and the malformed "%ZZ" stays as text.
    auto list = form_urlencoded_parse("a=1&&b=%C3%A9+x&c&=d&e=%ZZ");
    NameValueList expected = { { "a", "1" }, { "b", "\xC3\xA9 x" }, { "c", "" }, { "", "d" }, { "e", "%ZZ" } };
    EXPECT_EQ(list, expected);
    // Writing the list back is not a copy of the input: the empty piece is gone, "c" gains its
    // '=', and the literal percent sign becomes %25, so that parsing the text again gives the same
    // list.
    EXPECT_EQ(form_urlencoded_serialize(list), "a=1&b=%C3%A9+x&c=&=d&e=%25ZZ");
}

} // namespace
} // namespace tk::url
