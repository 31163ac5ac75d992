// The blocks a decode band keeps its differences in: what is read back is
// what was written, in pieces within a block, across block ends (within a
// piece of memory and from one piece to the next) and piece sizes of every
// kind; a block given back is written again only once all of it has been
// read, and one not given back keeps its differences; a band that draws on
// one before it writes that band's blocks once they are given back (those
// it never wrote once it has ended, the rest once read), and only then.
#include "lossless/decoder/band_differences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using zirconv::lossless::BandDifferences;

constexpr size_t kBlock = BandDifferences::kFollowedBlockSamples;

int16_t differenceAt(size_t i) {
    return static_cast<int16_t>(i * 40503u + (i >> 16));
}

// Writes differences [from, to) in pieces of the given sizes in turn.
void writeRange(BandDifferences &kept, size_t from, size_t to, const std::vector<size_t> &pieces) {
    std::vector<int16_t> piece;
    for (size_t k = 0; from < to; ++k) {
        const size_t n = std::min(pieces[k % pieces.size()], to - from);
        piece.resize(n);
        for (size_t i = 0; i < n; ++i) piece[i] = differenceAt(from + i);
        kept.write(from, piece.data(), n);
        from += n;
    }
}

// Reads [from, from + n) back, checking every difference and that no piece
// runs past the end of its block; returns the pieces' first addresses.
std::vector<const int16_t *> expectRange(const BandDifferences &kept, size_t from, size_t n,
                                         size_t block) {
    std::vector<const int16_t *> starts;
    size_t at = from;
    kept.read(from, n, [&](const int16_t *d, size_t count) {
        EXPECT_LE(at % block + count, block) << "a piece past its block's end, from " << at;
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(d[i], differenceAt(at + i)) << "difference " << at + i;
        }
        starts.push_back(d);
        at += count;
    });
    EXPECT_EQ(at, from + n);
    return starts;
}

TEST(BandDifferences, ReadBackAsWrittenAcrossBlocks) {
    // Past the blocks of the first piece, into the next.
    const size_t most = (BandDifferences::kBlocksInPiece + 2) * kBlock + kBlock / 2;
    for (const bool followed : {true, false}) {
        const size_t block = followed ? kBlock : std::min(most, BandDifferences::kPieceSamples);
        BandDifferences kept;
        kept.allow(most, followed);
        ASSERT_EQ(kept.size(), most);
        writeRange(kept, 0, most, {1, 777, kBlock - 1, 2 * kBlock + 3, 5});
        for (const size_t from : {size_t{0}, kBlock - 1, kBlock, 3 * kBlock + 17, most - kBlock}) {
            expectRange(kept, from, most - from, block);
        }
        expectRange(kept, kBlock - 2, 4, block);
        // Where nobody follows the band, a block is a piece: two runs here.
        if (!followed) {
            EXPECT_EQ(expectRange(kept, 5, most - 10, block).size(), 2u);
        }
    }
}

TEST(BandDifferences, WriteAgainOnlyBlocksGivenBack) {
    BandDifferences kept;
    kept.allow(6 * kBlock, true);
    writeRange(kept, 0, 2 * kBlock, {kBlock / 3 + 1});
    const std::vector<const int16_t *> first = expectRange(kept, 0, 2 * kBlock, kBlock);
    ASSERT_EQ(first.size(), 2u);
    // Read to within the second block: only the first may be written again.
    kept.giveBackBefore(kBlock + kBlock / 2);
    writeRange(kept, 2 * kBlock, 4 * kBlock, {kBlock / 2 + 7});
    const std::vector<const int16_t *> later =
        expectRange(kept, kBlock + kBlock / 2, 3 * kBlock - kBlock / 2, kBlock);
    ASSERT_EQ(later.size(), 3u);
    // The third block went where the first was, the fourth to fresh memory.
    EXPECT_EQ(later[1], first[0]);
    EXPECT_NE(later[2], first[0]);
    EXPECT_NE(later[2], first[1]);
    // All of the second, then the third given back: the next two take them.
    kept.giveBackBefore(3 * kBlock);
    writeRange(kept, 4 * kBlock, 6 * kBlock, {kBlock});
    const std::vector<const int16_t *> last = expectRange(kept, 3 * kBlock, 3 * kBlock, kBlock);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_TRUE((last[1] == first[1] && last[2] == first[0]) ||
                (last[1] == first[0] && last[2] == first[1]));
}

TEST(BandDifferences, DrawOnlyOnBlocksTheBandBeforeGaveBack) {
    // Four blocks in one piece: three written, one never.
    BandDifferences before;
    before.allow(4 * kBlock, true);
    writeRange(before, 0, 2 * kBlock + 5, {kBlock / 2 + 3});
    const std::vector<const int16_t *> written = expectRange(before, 0, 2 * kBlock + 5, kBlock);
    ASSERT_EQ(written.size(), 3u);
    const auto isWritten = [&](const int16_t *block) {
        return std::find(written.begin(), written.end(), block) != written.end();
    };
    BandDifferences after;
    after.allow(7 * kBlock, true, &before);
    // Nothing given back yet: memory of its own.
    writeRange(after, 0, kBlock, {kBlock});
    const std::vector<const int16_t *> own = expectRange(after, 0, kBlock, kBlock);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_FALSE(isWritten(own[0]));
    // The band before ended: the block it never wrote comes next, and its
    // differences stay as they were.
    before.giveBackUnwritten();
    writeRange(after, kBlock, 2 * kBlock, {kBlock - 1, 1});
    const std::vector<const int16_t *> unwritten = expectRange(after, kBlock, kBlock, kBlock);
    ASSERT_EQ(unwritten.size(), 1u);
    EXPECT_FALSE(isWritten(unwritten[0]));
    EXPECT_NE(unwritten[0], own[0]);
    expectRange(before, 0, 2 * kBlock + 5, kBlock);
    // All of it read and given back, the part-written last block included:
    // the next three blocks are those, and then memory of its own again.
    before.giveBackAll();
    writeRange(after, 2 * kBlock, 6 * kBlock, {kBlock / 3 + 1});
    const std::vector<const int16_t *> drawn = expectRange(after, 2 * kBlock, 4 * kBlock, kBlock);
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(isWritten(drawn[k])) << "block " << k + 2;
    EXPECT_FALSE(isWritten(drawn[3]));
    EXPECT_NE(drawn[3], own[0]);
    EXPECT_NE(drawn[3], unwritten[0]);
    expectRange(after, 0, 6 * kBlock, kBlock);
}

}  // namespace
