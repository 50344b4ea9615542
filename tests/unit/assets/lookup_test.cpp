/*
 * Checks how a requested path leads to an asset, or to a report of what was not found. Tables of
 * compressed pages are built once at run time and shared by the tests. The path is trimmed,
 * percent-decoded and tried against several keys, and a miss falls back to the start page. One
 * table has a start page, so its requests end in an asset; the other lacks it, which makes the
 * misses visible.
 */
#include "stored_brotli.h"
#include "toolkit/assets/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace {

using talvoro::test::stored_brotli;
using tk::assets::Asset;
using tk::assets::AssetEntry;
using tk::assets::AssetNotFound;
using tk::assets::AssetTable;

// A table built at run time from (key, stream) pairs, sorted as the build sorts it.
class TestTable {
public:
    // Takes the pairs in any order and prepares them for the table. Entries are made after
    // sorting, so they follow the sorted order.
    TestTable(std::vector<std::pair<std::string, std::vector<uint8_t>>> assets)
        : m_assets(std::move(assets))
    {
        // Pairs sort by key first, and strings compare as unsigned bytes, so the keys with UTF-8
        // letters come after ASCII ones at the point where they differ.
        std::sort(m_assets.begin(), m_assets.end());
        for (const auto& [key, stream] : m_assets)
            m_entries.push_back({ key, stream });
    }
    // The table is a view of m_entries, so this object must outlive it. The two tables below are
    // function statics for that reason.
    AssetTable table() const { return { m_entries, {}, {} }; }

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_assets;
    std::vector<AssetEntry> m_entries;
};

// Cuts the last four bytes off. The stream must have at least that many, because the subtraction
// is unsigned.
std::vector<uint8_t> truncated(std::vector<uint8_t> stream)
{
    stream.resize(stream.size() - 4);
    return stream;
}

const TestTable& site()
{
    // Some pairs of keys exist to compete or to contrast: "/guide.html" with "/guide/index.html",
    // and the same Latin-1 byte under a page key and a binary key. The last two entries are
    // present in the table but cannot be decompressed.
    static const TestTable table({
        { "/index.html", stored_brotli("start page") },
        { "/about.html", stored_brotli("about page") },
        { "/docs/index.html", stored_brotli("docs index") },
        { "/guide.html", stored_brotli("guide page") },
        { "/guide/index.html", stored_brotli("guide index") },
        { "/data.json", stored_brotli("{\"a\":1}") },
        { "/caf\xC3\xA9.html", stored_brotli("cafe page") },
        { "/\xEF\xBF\xBD.html", stored_brotli("replacement page") },
        { "/latin1.html", stored_brotli("caf\xE9") },
        { "/latin1.bin", stored_brotli("caf\xE9") },
        { "/broken.html", { 0xff, 0xff, 0xff } },
        { "/truncated.html", truncated(stored_brotli("a page long enough to cut")) },
    });
    return table;
}

struct FoundCase {
    const char* name;
    const char* path;
    std::string body;
    const char* content_type;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const FoundCase& row, std::ostream* out)
{
    *out << row.name;
}

class LookupFinds : public testing::TestWithParam<FoundCase> { };

TEST_P(LookupFinds, Case)
{
    std::variant<Asset, AssetNotFound> result = tk::assets::lookup(site().table(), GetParam().path);
    const Asset* asset = std::get_if<Asset>(&result);
    // The path in the message is read when the assertion fails, and then the variant does hold
    // AssetNotFound.
    ASSERT_NE(asset, nullptr) << "not found: " << std::get<AssetNotFound>(result).path;
    EXPECT_EQ(std::string(asset->bytes.begin(), asset->bytes.end()), GetParam().body);
    EXPECT_EQ(asset->content_type, GetParam().content_type);
}

// The path "/docs/" loses its slashes and becomes "docs"; no "/docs" or "/docs.html" exists, so
// "/docs/index.html" answers. For "/guide" the ".html" key is found first. In "/docs//" one slash
// remains after trimming, nothing matches and the start page is served. The type follows the asset
// that was found, so "/app.js" falls back as text/html. An entry that does not decompress is
// treated like a missing one.
INSTANTIATE_TEST_SUITE_P(, LookupFinds,
    testing::Values(FoundCase { "Empty", "", "start page", "text/html" },
        FoundCase { "Slash", "/", "start page", "text/html" },
        FoundCase { "StartPageByName", "/index.html", "start page", "text/html" },
        FoundCase { "PageByName", "/about.html", "about page", "text/html" },
        FoundCase { "PageWithoutExtension", "/about", "about page", "text/html" },
        FoundCase { "FolderIndex", "/docs", "docs index", "text/html" },
        FoundCase { "FolderIndexWithTrailingSlash", "/docs/", "docs index", "text/html" },
        FoundCase { "FolderIndexByName", "/docs/index.html", "docs index", "text/html" },
        FoundCase { "PageComesBeforeFolderIndex", "/guide", "guide page", "text/html" },
        FoundCase { "FolderIndexStillReachable", "/guide/index.html", "guide index", "text/html" },
        FoundCase { "OtherTypeByItsKey", "/data.json", "{\"a\":1}", "application/json" },
        FoundCase { "UnknownPathFallsBackToTheStartPage", "/dashboard-login/", "start page", "text/html" },
        FoundCase { "UnknownFileFallsBackAsAPage", "/app.js", "start page", "text/html" },
        FoundCase { "PercentEncodedAscii", "/%61bout", "about page", "text/html" },
        FoundCase { "PercentEncodedUtf8", "/caf%C3%A9", "cafe page", "text/html" },
        FoundCase { "InvalidUtf8BecomesReplacementCharacter", "/%E9", "replacement page", "text/html" },
        FoundCase { "EncodedSpaceFallsBackToTheStartPage", "/index%20page", "start page", "text/html" },
        FoundCase { "OnlyOneLeadingSlashIsDropped", "//about", "about page", "text/html" },
        FoundCase { "OnlyOneTrailingSlashIsDropped", "/docs//", "start page", "text/html" },
        FoundCase { "CorruptStreamCountsAsAbsent", "/broken", "start page", "text/html" },
        FoundCase { "TruncatedStreamCountsAsAbsent", "/truncated.html", "start page", "text/html" },
        FoundCase { "PageBytesAreReadAsUtf8", "/latin1.html", "caf\xEF\xBF\xBD", "text/html" },
        FoundCase { "OtherBytesStayAsStored", "/latin1.bin", "caf\xE9", "application/octet-stream" }),
    [](const testing::TestParamInfo<FoundCase>& row) { return std::string(row.param.name); });

// Without a start page a miss has nowhere to fall back to.
const TestTable& without_start_page()
{
    // The key "/index.html.bak" begins like the start page's key, so a fallback that compared just
    // the beginning would wrongly find it.
    static const TestTable table({
        { "/about.html", stored_brotli("about page") },
        { "/index.html.bak", stored_brotli("not the start page") },
    });
    return table;
}

struct MissingCase {
    const char* name;
    const char* path;
    std::string reported;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const MissingCase& row, std::ostream* out)
{
    *out << row.name;
}

class LookupMisses : public testing::TestWithParam<MissingCase> { };

// The reported path is the trimmed and decoded one, not the request as it came in.
TEST_P(LookupMisses, ReportsTheDecodedPath)
{
    std::variant<Asset, AssetNotFound> result = tk::assets::lookup(without_start_page().table(), GetParam().path);
    const AssetNotFound* missing = std::get_if<AssetNotFound>(&result);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->path, GetParam().reported);
}

// An empty path stands for the start page and is reported as "index.html". "/a%20b" becomes "a b",
// and the byte from "%FF", which is not valid UTF-8, is reported as the replacement character EF
// BF BD.
INSTANTIATE_TEST_SUITE_P(, LookupMisses,
    testing::Values(MissingCase { "Empty", "", "index.html" }, MissingCase { "Slash", "/", "index.html" },
        MissingCase { "Folder", "/missing/", "missing" }, MissingCase { "EncodedSpace", "/a%20b", "a b" },
        MissingCase { "InvalidUtf8", "/%FFx", "\xEF\xBF\xBDx" }, MissingCase { "Nested", "/a/b.html", "a/b.html" }),
    [](const testing::TestParamInfo<MissingCase>& row) { return std::string(row.param.name); });

// The missing start page matters to the fallback alone: "/about" still reaches "/about.html"
// before any fallback is needed.
TEST(Lookup, StillFindsOtherPagesWithoutAStartPage)
{
    std::variant<Asset, AssetNotFound> result = tk::assets::lookup(without_start_page().table(), "/about");
    ASSERT_TRUE(std::holds_alternative<Asset>(result));
}

} // namespace
