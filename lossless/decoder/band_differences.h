// The differences a decode band after the first keeps until the first band
// takes them (see split_scan). Where the first band takes most of them
// while the band still decodes, a few megabytes behind it (followMetBand),
// they are kept in blocks, and the blocks it is done with are written again
// further on; else (rows taken once the bands have ended) in blocks as large
// as a piece of memory (below). A followed band so touches only as much
// memory as it runs ahead of the first band (7 to 9 blocks of the 25 it
// writes of an RGB image of 4096 x 4096), where it took fresh pages all the
// way.
//
// The blocks lie in pieces of memory of up to 28 MiB each, taken as the
// band runs further ahead. The allocator keeps a piece of up to 32 MiB it
// has freed for the next call, where it maps a larger one afresh each time,
// and fresh pages cost: the system clears each, and on a virtual machine
// here one of 2 MiB took milliseconds in some processes (two threads then
// took 40 to 55 ms on that image, and 37.5 to 40 ms with the blocks in
// pieces kept from call to call). Blocks allocated one by one past the
// first piece were mapped afresh each call: 61 page faults a call on that
// image, against 17.5 in pieces. A 4:2:2 photograph of 4096 x 4096 with
// predictor 1, whose band kept 50 MB in one block, took 58 ms in the first
// calls of a process, against 25 ms in pieces.
//
// A band started where the first band went on in the stead of a band it had
// caught up with draws on that band's blocks: those it never wrote, once it
// has ended, and the rest once the first band has read them.
//
// One thread writes (the band's own); the first band's thread reads what
// the band has shown it has written (under the band's place lock, which
// orders the blocks' writes before the reads), and gives back blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "lossless/decoder/fuzzing_sizes.h"
#include "platform/scratch_memory.h"

namespace zirconv::lossless {

class BandDifferences {
public:
    // A block, where the first band takes the differences as the band goes:
    // 4 MiB, two huge pages' worth; the blocks of a piece of memory, and the
    // differences a piece holds (a block where no band follows).
    static constexpr size_t kFollowedBlockSamples = sized<size_t>(size_t{1} << 21, 64);
    static constexpr size_t kBlocksInPiece = 7;
    static constexpr size_t kPieceSamples = kBlocksInPiece * kFollowedBlockSamples;

    // Room for `most` differences, set once before the first write, in
    // blocks of kFollowedBlockSamples where the first band takes them as the
    // band goes (`followed`), else of a piece each. Throws std::bad_alloc
    // where the first piece cannot be had (write, where a further one
    // cannot); pages are touched only as blocks are written.
    // A followed band may draw on the blocks of one before it (`donor`,
    // followed too and kept until both are done with), once given back
    // (giveBackUnwritten, giveBackAll), before it takes a piece of its own.
    void allow(size_t most, bool followed, BandDifferences *donor = nullptr) {
        most_ = most;
        blockSamples_ =
            followed ? kFollowedBlockSamples : std::min(std::max<size_t>(most, 1), kPieceSamples);
        blocksInPiece_ = followed ? kBlocksInPiece : 1;
        blocks_.assign((most + blockSamples_ - 1) / blockSamples_, nullptr);
        donor_ =
            followed && donor != nullptr && donor->blockSamples_ == blockSamples_ ? donor : nullptr;
        if (donor_ == nullptr) takePiece();
    }

    size_t size() const { return most_; }

    // The band's thread: differences [at, at + n) (at: the count written so
    // far), within size().
    void write(size_t at, const int16_t *d, size_t n) {
        while (n > 0) {
            const size_t block = at / blockSamples_, offset = at % blockSamples_;
            if (offset == 0 && blocks_[block] == nullptr) blocks_[block] = takeBlock();
            const size_t take = std::min(n, blockSamples_ - offset);
            std::memcpy(blocks_[block] + offset, d, take * sizeof *d);
            at += take;
            d += take;
            n -= take;
        }
    }

    // Differences [from, from + n), written and not given back: each run of
    // them within a block to `take(pointer, count)`, in order.
    template <class Take>
    void read(size_t from, size_t n, Take &&take) const {
        while (n > 0) {
            const size_t block = from / blockSamples_, offset = from % blockSamples_;
            const size_t count = std::min(n, blockSamples_ - offset);
            take(blocks_[block] + offset, count);
            from += count;
            n -= count;
        }
    }

    // The reading thread: the blocks wholly before difference `below` are
    // read no more, and may be written again.
    void giveBackBefore(size_t below) {
        const size_t end = below / blockSamples_;
        std::lock_guard<std::mutex> hold(lock_);
        for (; givenBack_ < end; ++givenBack_) spare_.push_back(blocks_[givenBack_]);
    }

    // The band's thread, once the band has ended: the blocks of its last
    // piece it never wrote may be written by a band that draws on this one.
    void giveBackUnwritten() {
        if (pieces_.empty() || blocksInPiece_ == 1) return;
        std::lock_guard<std::mutex> hold(lock_);
        for (; writtenInLastPiece_ < lastPieceBlocks_; ++writtenInLastPiece_) {
            spare_.push_back(pieces_.back().data() + blockSamples_ * writtenInLastPiece_);
        }
    }

    // The reading thread, once the band has ended and every difference
    // wanted has been read: every block may be written again (by a band
    // that draws on this one).
    void giveBackAll() {
        std::lock_guard<std::mutex> hold(lock_);
        for (; givenBack_ < blocks_.size(); ++givenBack_) {
            if (blocks_[givenBack_] != nullptr) spare_.push_back(blocks_[givenBack_]);
        }
    }

private:
    // The next piece of memory: its blocks, or as many as are left of the
    // room.
    void takePiece() {
        const size_t blocks = std::min(blocksInPiece_, blocks_.size() - inPieces_);
        // Where no band follows, a block is a piece, and the last holds only
        // what is left of the room: two full pieces were too much for one
        // of the allocator's heaps of a thread, and the second, on a heap of
        // its own, was mapped afresh each call. Followed bands' blocks are
        // given back and drawn on whole.
        size_t samples = blocks * blockSamples_;
        if (blocksInPiece_ == 1) samples = std::min(samples, most_ - inPieces_ * blockSamples_);
        pieces_.emplace_back(samples);
        inPieces_ += blocks;
        lastPieceBlocks_ = blocks;
        writtenInLastPiece_ = 0;
    }

    // A block given back, here or to a donor (and its donors), or else the
    // next one of a piece not yet written.
    int16_t *takeBlock() {
        for (BandDifferences *from = this; from != nullptr; from = from->donor_) {
            std::lock_guard<std::mutex> hold(from->lock_);
            if (!from->spare_.empty()) {
                int16_t *block = from->spare_.back();
                from->spare_.pop_back();
                return block;
            }
        }
        if (writtenInLastPiece_ == lastPieceBlocks_) takePiece();
        return pieces_.back().data() + blockSamples_ * writtenInLastPiece_++;
    }

    size_t most_ = 0;
    size_t blockSamples_ = 1;
    size_t blocksInPiece_ = 1;
    // Each block of differences, by the place of its first; null until the
    // band's writes reach it. Sized once: the reading thread reads it while
    // the band writes further on.
    std::vector<int16_t *> blocks_;
    // The blocks' memory, in pieces taken as the band's writes need them
    // (the band's thread alone takes them): the blocks of all the pieces, of
    // the last, and how many of the last piece's have been written.
    std::vector<platform::ScratchArray<int16_t>> pieces_;
    size_t inPieces_ = 0;
    size_t lastPieceBlocks_ = 0;
    size_t writtenInLastPiece_ = 0;
    std::mutex lock_;
    std::vector<int16_t *> spare_;  // given back, under lock_
    size_t givenBack_ = 0;          // blocks given back so far, under lock_
    BandDifferences *donor_ = nullptr;
};

}  // namespace zirconv::lossless
