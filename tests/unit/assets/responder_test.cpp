/*
 * Feeds whole URLs to tk::assets::respond and tk::assets::request_path and checks what comes back:
 * status, headers, body, or the path cut from the URL. One suite crosses both page addresses with
 * many URL endings against the real asset table and expects the start page for each pair. Another
 * uses a table whose only page cannot be decompressed, which brings out the error text and the
 * path it names. The row structs hold the inputs and expected values, and the header and body_text
 * helpers turn a Response into something the checks can compare.
 */
#include "config/assets.h"
#include "test_files.h"
#include "toolkit/assets/responder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using talvoro::test::start_page_source;
using tk::assets::Response;

// HTTP header names are case-insensitive, so the comparison ignores case and the tests do not
// depend on the responder's spelling. The first match wins. A missing header gives nullopt, which
// stays distinct from a header that is present but empty.
std::optional<std::string> header(const Response& response, std::string_view name)
{
    for (const auto& [key, value] : response.headers) {
        // With both end iterators given, std::equal also compares the lengths, so a name that
        // merely begins like the wanted one does not match.
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return value;
    }
    return std::nullopt;
}

std::string body_text(const Response& response)
{
    return std::string(response.body.begin(), response.body.end());
}

// Both internal page addresses: the custom scheme of WebKitGTK and the http host of WebView2.
struct Address {
    const char* name;
    // The start of the URL under test, and also the address respond is told its pages live under.
    const char* internal_page_address;
    // Passed to respond as the origin of the asking window and expected back in
    // Access-Control-Allow-Origin.
    const char* window_origin;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Address& row, std::ostream* out)
{
    *out << row.name;
}
constexpr Address linux_address { "Linux", "talvoro://localhost", "talvoro://localhost" };
constexpr Address windows_address { "Windows", "http://talvoro.localhost", "http://talvoro.localhost" };

struct StartPageCase {
    const char* name;
    const char* suffix; // what follows the internal page address
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const StartPageCase& row, std::ostream* out)
{
    *out << row.name;
}

class RespondsWithTheStartPage : public testing::TestWithParam<std::tuple<Address, StartPageCase>> { };

TEST_P(RespondsWithTheStartPage, Case)
{
    const auto& [address, request] = GetParam();
    std::string url = std::string(address.internal_page_address) + request.suffix;
    Response response
        = tk::assets::respond(talvoro::asset_table(), url, address.internal_page_address, address.window_origin);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Type"), "text/html");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), address.window_origin);
    // Comparing with nullopt demands that the header is absent; one with an empty value would fail
    // here.
    EXPECT_EQ(header(response, "Content-Security-Policy"), std::nullopt);
    EXPECT_EQ(response.headers.size(), 2u) << "no headers beyond the type and the allowed origin";
    EXPECT_EQ(response.body, start_page_source()) << "the page arrives byte for byte as in src/index.html";
    // read_file gives an empty vector when the file cannot be opened, and an empty body would then
    // equal it. This search fails in that case, so the page must really have content.
    EXPECT_NE(body_text(response).find("Avvio Talvoro Chat\xE2\x80\xA6</p>"), std::string::npos)
        << "U+2026 arrives intact";
}

// Two addresses times eleven endings make 22 tests. Paths that name no page, such as "/a/b/c.js"
// or the ill-formed "/%C3%28%FF", are also expected to give the start page with status 200, not an
// error. "%69" is an encoded "i", so "/%69ndex.html" means "/index.html".
INSTANTIATE_TEST_SUITE_P(, RespondsWithTheStartPage,
    testing::Combine(testing::Values(linux_address, windows_address),
        testing::Values(StartPageCase { "NothingAfterTheAddress", "" }, StartPageCase { "Slash", "/" },
            StartPageCase { "IndexHtml", "/index.html" }, StartPageCase { "DashboardLogin", "/dashboard-login/" },
            StartPageCase { "QueryAndFragment", "/index.html?utente=1&x=%2F#sezione" },
            StartPageCase { "FragmentBeforeAQuestionMark", "/index.html#a?b" }, StartPageCase { "QueryOnly", "?x" },
            StartPageCase { "PercentEncodedSpace", "/pagina%20iniziale" },
            StartPageCase { "PercentEncodedName", "/%69ndex.html" }, StartPageCase { "InvalidUtf8", "/%C3%28%FF" },
            StartPageCase { "DeepPath", "/a/b/c.js" })),
    [](const testing::TestParamInfo<std::tuple<Address, StartPageCase>>& row) {
        // Test names must be unique and made of letters, digits and underscores. Putting the
        // address first keeps the same ending apart on both platforms, as in Linux_Slash and
        // Windows_Slash.
        return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
    });

// In the table above the page address and the window origin are equal in each row, so mixing up
// the two arguments would go unnoticed there. Here they differ, and the window's origin must be
// the one sent back.
TEST(Responder, SendsBackTheOriginOfTheRequestingWindow)
{
    Response response = tk::assets::respond(
        talvoro::asset_table(), "talvoro://localhost/", "talvoro://localhost", "https://hub.talvoro.it");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://hub.talvoro.it");
}

TEST(Responder, AddsTheConfiguredExtraHeaders)
{
    // The extra headers are an optional last argument. The start page suite leaves it out, which
    // is why it can insist on exactly two headers.
    const tk::assets::Header extra[] = { { "X-Frame-Options", "DENY" } };
    Response response = tk::assets::respond(
        talvoro::asset_table(), "talvoro://localhost/", "talvoro://localhost", "talvoro://localhost", extra);
    EXPECT_EQ(header(response, "X-Frame-Options"), "DENY");
    EXPECT_EQ(response.status, 200);
}

// A table whose only page does not decompress: every request ends in the not-found answer.
const tk::assets::AssetTable& corrupt_table()
{
    // The arrays and the table are static, so the reference handed out stays valid for the whole
    // run, whether the table copies its entries or only points at them.
    static const uint8_t corrupt[] = { 0x1b, 0xff, 0xff, 0xff, 0xff };
    static const tk::assets::AssetEntry entries[] = { { "/index.html", corrupt } };
    static const tk::assets::AssetTable table { entries, {}, {} };
    return table;
}

struct NotFoundCase {
    const char* name;
    const char* url;
    // The complete body expected, including the path as the responder reports it.
    const char* body;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const NotFoundCase& row, std::ostream* out)
{
    *out << row.name;
}

class RespondsNotFound : public testing::TestWithParam<NotFoundCase> { };

TEST_P(RespondsNotFound, Case)
{
    Response response
        = tk::assets::respond(corrupt_table(), GetParam().url, "talvoro://localhost", "talvoro://localhost");
    // The failure is a 500 in plain text, and it still carries the allowed origin, just as the
    // page does.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "talvoro://localhost");
    EXPECT_EQ(header(response, "Content-Security-Policy"), std::nullopt);
    EXPECT_EQ(body_text(response), GetParam().body);
}

// The message names the requested path after clean-up. "/dashboard-login/?a=1" loses its query and
// its outer slashes, "/a%20b#c" loses its fragment and is decoded to "a b", and "%FF" decodes to a
// byte that is not UTF-8 and becomes U+FFFD, the bytes EF BF BD. An empty path is reported as
// index.html.
INSTANTIATE_TEST_SUITE_P(, RespondsNotFound,
    testing::Values(NotFoundCase { "StartPage", "talvoro://localhost/", "asset not found: index.html" },
        NotFoundCase { "NothingAfterTheAddress", "talvoro://localhost", "asset not found: index.html" },
        NotFoundCase { "Folder", "talvoro://localhost/dashboard-login/?a=1", "asset not found: dashboard-login" },
        NotFoundCase { "DecodedPath", "talvoro://localhost/a%20b#c", "asset not found: a b" },
        NotFoundCase { "InvalidUtf8", "talvoro://localhost/%FF", "asset not found: \xEF\xBF\xBD" }),
    [](const testing::TestParamInfo<NotFoundCase>& row) { return std::string(row.param.name); });

struct PathCase {
    const char* name;
    const char* url;
    // Expected path, still percent-encoded. It is empty both for the bare address and for a URL
    // that does not belong to the address.
    const char* path;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const PathCase& row, std::ostream* out)
{
    *out << row.name;
}

class RequestPath : public testing::TestWithParam<PathCase> { };

TEST_P(RequestPath, Case)
{
    EXPECT_EQ(tk::assets::request_path(GetParam().url, "talvoro://localhost"), GetParam().path);
}

// The path ends at the first "?" or "#", whichever comes first. "%3F" must stay encoded here:
// decoded before the cut, "/a%3Fb" would shrink to "/a". Beginning with the same characters is not
// enough to belong to the address, since "localhostile" is another host and ":80" another origin,
// and the address appearing inside a query does not count either.
INSTANTIATE_TEST_SUITE_P(, RequestPath,
    testing::Values(PathCase { "AddressOnly", "talvoro://localhost", "" },
        PathCase { "Slash", "talvoro://localhost/", "/" },
        PathCase { "Path", "talvoro://localhost/a/b.html", "/a/b.html" },
        PathCase { "QueryCut", "talvoro://localhost/a?b/c", "/a" },
        PathCase { "FragmentCut", "talvoro://localhost/a#b?c", "/a" },
        PathCase { "EncodedQuestionMarkStays", "talvoro://localhost/a%3Fb", "/a%3Fb" },
        PathCase { "OtherHostWithTheSamePrefix", "talvoro://localhostile/a", "" },
        PathCase { "Port", "talvoro://localhost:80/a", "" },
        PathCase { "OtherAddress", "https://hub.talvoro.it/index.html", "" },
        PathCase { "AddressInTheQuery", "https://x/?talvoro://localhost/a", "" }),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

} // namespace
