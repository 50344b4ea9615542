// The data the build embeds: the asset table made from src/ and the default window icon decoded
// from icons/icon.ico.

#include "config/assets.h"
#include "test_files.h"
#include "toolkit/assets/brotli_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#if TALVORO_TEST_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

using talvoro::test::read_file;
using talvoro::test::start_page_source;

// The hash lists must be empty as well, so an asset or hash that slips into the build shows up
// here.
TEST(EmbeddedAssets, HoldOnlyTheStartPageAndNoHashes)
{
    const tk::assets::AssetTable& table = talvoro::asset_table();
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].key, "/index.html");
    EXPECT_TRUE(table.global_hashes.empty());
    EXPECT_TRUE(table.page_hashes.empty());
}

TEST(EmbeddedAssets, StartPageIsOneBrotliStreamWithTheDefaultWindow)
{
    const tk::assets::AssetEntry* entry = talvoro::asset_table().find("/index.html");
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(entry->compressed.empty());
    // 0x1b: the stream header of a 2^22-byte window (RFC 7932, section 9.1).
    EXPECT_EQ(entry->compressed[0], 0x1b);
    std::optional<std::vector<uint8_t>> page = tk::assets::decompress_brotli(entry->compressed);
    ASSERT_TRUE(page.has_value());
    // The decompressed page must equal the source byte for byte, so a table built from an older
    // page fails.
    EXPECT_EQ(*page, start_page_source());
    // Adds the size to the test report; it does not affect the outcome.
    RecordProperty("compressed_bytes", static_cast<int>(entry->compressed.size()));
}

// Four bytes per pixel: 32 times 32 times 4 is 4096.
TEST(DefaultWindowIcon, Is32By32Rgba)
{
    tk::Image icon = talvoro::default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.rgba.size(), 4096u);
}

TEST(DefaultWindowIcon, CornersAreBlackWithAlphaOne)
{
    tk::Image icon = talvoro::default_window_icon();
    ASSERT_EQ(icon.rgba.size(), 4096u);
    const std::array<std::pair<int, int>, 4> corners = { { { 0, 0 }, { 31, 0 }, { 0, 31 }, { 31, 31 } } };
    for (auto [x, y] : corners) {
        // Rows run from the top with no gaps, so the pixel at 31,31 starts at (31 * 32 + 31) * 4 =
        // 4092, the last four bytes.
        const uint8_t* pixel = icon.rgba.data() + (y * 32 + x) * 4;
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t> { 0, 0, 0, 1 }))
            << "corner " << x << "," << y;
    }
}

TEST(DefaultWindowIcon, CentreIsOpaque)
{
    // The field behind the monogram: the icon is not an empty frame with the right corners.
    tk::Image icon = talvoro::default_window_icon();
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // The alpha byte is the fourth of its pixel: (16 * 32 + 16) * 4 + 3 = 2115.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

#if TALVORO_TEST_HAVE_LIBPNG
TEST(DefaultWindowIcon, IsTheFirstImageOfTheIconFile)
{
    std::vector<uint8_t> ico = read_file(TALVORO_ICON_ICO);
    // An icon file starts with a 6-byte header and 16-byte directory entries, so 22 bytes hold the
    // first entry. Its image size is at byte 8 of the entry and its offset at byte 12, both
    // little-endian.
    ASSERT_GE(ico.size(), 22u);
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(ico[at] | ico[at + 1] << 8 | ico[at + 2] << 16 | ico[at + 3] << 24);
    };
    uint32_t size = le32(6 + 8);
    uint32_t offset = le32(6 + 12);
    // Added in 64 bits, so a large offset cannot wrap round and pass.
    ASSERT_LE(uint64_t { offset } + size, ico.size());

    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng expects a zeroed structure with the version set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, ico.data() + offset, size));
    // Set after the header is read, which fills in the file's own format, and before the buffer
    // size is computed from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));

    tk::Image icon = talvoro::default_window_icon();
    EXPECT_EQ(image.width, icon.width);
    EXPECT_EQ(image.height, icon.height);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), icon.rgba.begin(), icon.rgba.end()))
        << "the embedded icon is stale or decoded differently";
}
#endif

} // namespace
