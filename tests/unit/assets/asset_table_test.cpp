/*
 * Checks that the asset table finds entries by exact key and that content types follow from a
 * key's extension. The lookup tests share a small constant table, while the type tests are rows of
 * a key and its expected type. Nothing is decompressed here, so the stored bytes are mere
 * placeholders.
 */
#include "toolkit/assets/asset_table.h"
#include "toolkit/assets/content_type.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace {

using tk::assets::AssetEntry;
using tk::assets::AssetTable;

constexpr uint8_t first[] = { 1 };
constexpr uint8_t second[] = { 2 };
constexpr uint8_t third[] = { 3 };
constexpr uint8_t fourth[] = { 4 };
// Keys must stand in ascending byte order, as in the real table; a new row goes in its sorted
// place.
constexpr std::array<AssetEntry, 4> sorted_entries = { {
    { "/a.html", first },
    { "/docs/index.html", second },
    { "/index.html", third },
    { "/z", fourth },
} };
constexpr AssetTable table { sorted_entries, {}, {} };

TEST(AssetTableFind, FindsEveryStoredKey)
{
    for (const AssetEntry& entry : sorted_entries) {
        const AssetEntry* found = table.find(entry.key);
        ASSERT_NE(found, nullptr) << entry.key;
        // Compares addresses, so the result must be the table's own entry and not an equal copy.
        EXPECT_EQ(found, &entry) << entry.key;
    }
}

TEST(AssetTableFind, MissesKeysThatAreNotStored)
{
    // The misses include keys that sort before the first entry, such as "/0", and after the last,
    // such as "/zz", as well as near misses in length and case.
    for (const char* key : { "", "/", "/index", "/index.html/", "/index.htm", "index.html", "/A.html", "/zz", "/0" })
        EXPECT_EQ(table.find(key), nullptr) << key;
}

TEST(AssetTableFind, EmptyTableFindsNothing)
{
    constexpr AssetTable empty {};
    EXPECT_EQ(empty.find("/index.html"), nullptr);
}

struct TypeCase {
    const char* name;
    const char* key;
    const char* type;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TypeCase& row, std::ostream* out)
{
    *out << row.name;
}

class ContentType : public testing::TestWithParam<TypeCase> { };

TEST_P(ContentType, Case)
{
    EXPECT_EQ(tk::assets::content_type_for_key(GetParam().key), GetParam().type);
}

// The extension is taken from the last part of the path: "/v1.2/readme" has a dot in its folder
// alone and counts as having none. Unknown, missing and empty extensions share the general binary
// type.
INSTANTIATE_TEST_SUITE_P(, ContentType,
    testing::Values(TypeCase { "StartPage", "/index.html", "text/html" },
        TypeCase { "Script", "/app/main.js", "text/javascript" }, TypeCase { "Style", "/style.css", "text/css" },
        TypeCase { "Json", "/data.json", "application/json" }, TypeCase { "Svg", "/icon.svg", "image/svg+xml" },
        TypeCase { "ExtensionInUpperCase", "/PAGE.HTML", "text/html" },
        TypeCase { "NoExtension", "/LICENSE", "application/octet-stream" },
        TypeCase { "DotOnlyInAFolderName", "/v1.2/readme", "application/octet-stream" },
        TypeCase { "UnknownExtension", "/archive.xyz", "application/octet-stream" },
        TypeCase { "TrailingDot", "/name.", "application/octet-stream" }),
    [](const testing::TestParamInfo<TypeCase>& row) { return std::string(row.param.name); });

} // namespace
