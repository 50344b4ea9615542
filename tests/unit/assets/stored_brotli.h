#pragma once

// Hand-made Brotli streams for test tables, so the tests need no encoder: RFC 7932 lets a stream
// carry its data as uncompressed meta-blocks (section 9.2), which take a few header bits each.

#include <cstdint>
#include <string_view>
#include <vector>

namespace talvoro::test {

class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            if (m_bit == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << m_bit);
            m_bit = (m_bit + 1) % 8;
        }
    }
    void align() { m_bit = 0; }
    void put_bytes(std::string_view bytes)
    {
        align();
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
    int m_bit = 0;
};

// One complete stream holding `data` (at most 65536 bytes) in a single uncompressed meta-block.
inline std::vector<uint8_t> stored_brotli(std::string_view data)
{
    BitWriter out;
    out.put(0, 1); // WBITS = 16
    if (!data.empty()) {
        out.put(0, 1); // ISLAST
        out.put(0, 2); // MNIBBLES = 4
        out.put(static_cast<uint32_t>(data.size() - 1), 16); // MLEN - 1
        out.put(1, 1); // ISUNCOMPRESSED
        out.put_bytes(data);
    }
    out.put(1, 1); // ISLAST
    out.put(1, 1); // ISLASTEMPTY
    return out.take();
}

} // namespace talvoro::test
