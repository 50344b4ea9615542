#include "toolkit/assets/brotli_decoder.h"

#include <brotli/decode.h>

#include <memory>

namespace tk::assets {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

std::optional<std::vector<uint8_t>> decompress_brotli(std::span<const uint8_t> compressed)
{
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    std::vector<uint8_t> out;
    out.reserve(compressed.size());

    const uint8_t* next_in = compressed.data();
    size_t available_in = compressed.size();
    for (;;) {
        // No output buffer of our own: the decoder keeps the output and we take it in pieces, which
        // saves zero-filling a buffer of a guessed size.
        size_t available_out = 0;
        BrotliDecoderResult result
            = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
        while (BrotliDecoderHasMoreOutput(decoder.get())) {
            size_t size = 0;
            const uint8_t* piece = BrotliDecoderTakeOutput(decoder.get(), &size);
            out.insert(out.end(), piece, piece + size);
        }
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the stored data is not what the build made.
            if (available_in != 0)
                return std::nullopt;
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // the stream is cut short
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
        return std::nullopt;
    }
}

} // namespace tk::assets
