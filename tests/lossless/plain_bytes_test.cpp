// The block copy that takes stuffed bytes out of coded data, against a byte
// by byte reading of the same data: 0xFF pairs at every place of a block and
// across blocks, and a marker where the copy must stop.
#include "lossless/decoder/plain_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct ByteByByte {
    std::vector<uint8_t> out;
    std::vector<uint64_t> stuffed;
    size_t read = 0;
};

// Reads up to a 0xFF not followed by 0x00, or to the limit.
ByteByByte destuffByteByByte(const std::vector<uint8_t> &raw, size_t limit, uint64_t outBase) {
    ByteByByte r;
    while (r.read < limit) {
        const uint8_t b = raw[r.read];
        if (b == 0xFF) {
            if (r.read + 1 >= limit || raw[r.read + 1] != 0) break;
            r.stuffed.push_back(outBase + r.out.size());
            r.out.push_back(0xFF);
            r.read += 2;
            continue;
        }
        r.out.push_back(b);
        ++r.read;
    }
    return r;
}

TEST(PlainBytes, CopyAgreesWithAByteByByteReading) {
    std::mt19937 random(7);
    constexpr uint64_t kOutBase = 1000;
    int stuffedSeen = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const size_t size = 1 + random() % 200;
        std::vector<uint8_t> raw(size);
        for (auto &b : raw) b = static_cast<uint8_t>(random() % 251);
        // Stuffed pairs at random places, often next to each other or at a
        // block's edge; now and then a marker.
        const int pairs = static_cast<int>(random() % 12);
        for (int p = 0; p < pairs; ++p) {
            const size_t at = random() % size;
            raw[at] = 0xFF;
            if (at + 1 < size) raw[at + 1] = 0;
        }
        if (trial % 5 == 0) {
            const size_t at = random() % size;
            raw[at] = 0xFF;
            if (at + 1 < size) raw[at + 1] = static_cast<uint8_t>(0xD0 + random() % 8);
        }
        const size_t limit = size - random() % std::min<size_t>(size, 4);
        const ByteByByte expected = destuffByteByByte(raw, limit, kOutBase);

        std::vector<uint8_t> out(limit);
        std::vector<uint64_t> stuffed;
        size_t written = 0;
        const size_t read = zirconv::lossless::copyPlainBytes(raw.data(), limit, out.data(),
                                                              kOutBase, stuffed, written);
        ASSERT_LE(read, limit);
        ASSERT_LE(written, read);
        // The copy may stop early (it leaves the last bytes of the limit),
        // but what it took is the start of the byte-by-byte reading, and it
        // leaves no more than a block and the byte after it.
        EXPECT_GE(read + 17, expected.read) << "trial " << trial;
        ASSERT_LE(written, expected.out.size()) << "trial " << trial;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(written)),
                  std::vector<uint8_t>(expected.out.begin(),
                                       expected.out.begin() + static_cast<ptrdiff_t>(written)))
            << "trial " << trial;
        const ByteByByte taken = destuffByteByByte(raw, read, kOutBase);
        EXPECT_EQ(taken.read, read) << "trial " << trial;
        EXPECT_EQ(taken.stuffed, stuffed) << "trial " << trial;
        stuffedSeen += static_cast<int>(stuffed.size());
    }
    EXPECT_GT(stuffedSeen, 100);
}

}  // namespace
