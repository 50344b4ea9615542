/*
 * Checks that the decoder returns the whole text of a well-formed Brotli stream and nothing at all
 * for a malformed one. Good streams come from stored_brotli, which wraps plain text, so the
 * expected output is simply the input. The bad streams are mostly made by damaging such a stream.
 */
#include "stored_brotli.h"
#include "toolkit/assets/brotli_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using talvoro::test::stored_brotli;
using tk::assets::decompress_brotli;

std::string as_text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(BrotliDecoder, DecodesACompleteStream)
{
    std::optional<std::vector<uint8_t>> out = decompress_brotli(stored_brotli("Avvio Talvoro Chat\xE2\x80\xA6"));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(as_text(*out), "Avvio Talvoro Chat\xE2\x80\xA6");
}

// An empty result is a success and must stay distinct from the missing value that reports a
// failure.
TEST(BrotliDecoder, DecodesTheEmptyStream)
{
    std::optional<std::vector<uint8_t>> out = decompress_brotli(stored_brotli(""));
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->empty());
}

TEST(BrotliDecoder, OutputLargerThanTheDecodersWindowArrivesWhole)
{
    // Several times the 64 KiB window of the hand-made stream, so the output is taken in pieces.
    std::string data;
    for (int i = 0; data.size() < 60000; ++i)
        data += std::to_string(i) + ",";
    std::optional<std::vector<uint8_t>> out = decompress_brotli(stored_brotli(data));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(as_text(*out), data);
}

struct BadStream {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const BadStream& row, std::ostream* out)
{
    *out << row.name;
}

class BrotliDecoderRejects : public testing::TestWithParam<BadStream> { };

TEST_P(BrotliDecoderRejects, Stream)
{
    // A failure gives no partial output, even when, as in the truncated row, the beginning was
    // valid.
    EXPECT_FALSE(decompress_brotli(GetParam().bytes).has_value());
}

std::vector<BadStream> bad_streams()
{
    std::vector<uint8_t> whole = stored_brotli("some page text");
    std::vector<uint8_t> truncated(whole.begin(), whole.end() - 3);
    std::vector<uint8_t> trailing = whole;
    // The stream is complete before this byte, so rejecting it shows that the decoder insists on
    // using up its input.
    trailing.push_back(0x00);
    // A metadata meta-block (MNIBBLES = 3) whose reserved bit is set.
    talvoro::test::BitWriter reserved;
    // A single 0 bit is the short code for a window of 16 bits.
    reserved.put(0, 1); // WBITS = 16
    reserved.put(0, 1); // ISLAST
    reserved.put(3, 2); // MNIBBLES: metadata
    reserved.put(1, 1); // reserved, must be 0
    // With the 1, 1, 2 and 1 bits written above, these three fill exactly one byte.
    reserved.put(0, 3);
    return {
        { "EmptyInput", {} },
        { "Truncated", truncated },
        { "BytesAfterTheEnd", trailing },
        { "Garbage", { 0xff, 0xff, 0xff, 0xff } },
        { "ReservedBitSet", reserved.take() },
    };
}

INSTANTIATE_TEST_SUITE_P(, BrotliDecoderRejects, testing::ValuesIn(bad_streams()),
    [](const testing::TestParamInfo<BadStream>& row) { return std::string(row.param.name); });

} // namespace
