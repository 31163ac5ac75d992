// The differences a decode band after the first keeps until the first band
// takes them (see split_scan). Where the first band takes most of them
// while the band still decodes, a few megabytes behind it (followMetBand),
// they are kept in blocks, and the blocks it is done with are written again
// further on; else (rows taken once the bands have ended) in one. A band so
// touches fresh memory only as far as it runs ahead of the first band (a
// quarter to a third of what it keeps of an RGB image of 4096 x 4096), where
// it took fresh pages all the way: each call maps memory this large anew,
// and the system clears every page it hands out, which took 6 % of the
// band's time, and in some processes on a virtual machine here a stall of
// 10 ms or more.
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
    // 4 MiB, two huge pages' worth.
    static constexpr size_t kFollowedBlockSamples = sized<size_t>(size_t{1} << 21, 64);

    // Room for `most` differences, set once before the first write, in
    // blocks where the first band takes them as the band goes (`followed`),
    // else in one. Throws std::bad_alloc where the room cannot be had; its
    // pages are touched only as blocks are written.
    void allow(size_t most, bool followed) {
        most_ = most;
        blockSamples_ = followed ? kFollowedBlockSamples : std::max<size_t>(most, 1);
        blocks_.assign((most + blockSamples_ - 1) / blockSamples_, nullptr);
        room_ = platform::ScratchArray<int16_t>(blocks_.size() * blockSamples_);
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

private:
    // A block given back, or else the room's next one not yet written.
    int16_t *takeBlock() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!spare_.empty()) {
                int16_t *block = spare_.back();
                spare_.pop_back();
                return block;
            }
        }
        return room_.data() + blockSamples_ * fresh_++;
    }

    size_t most_ = 0;
    size_t blockSamples_ = 1;
    // Each block of differences, by the place of its first; null until the
    // band's writes reach it. Sized once: the reading thread reads it while
    // the band writes further on.
    std::vector<int16_t *> blocks_;
    // The blocks' memory, as many as the room may need, and how many of
    // them have been written (the band's thread alone counts).
    platform::ScratchArray<int16_t> room_;
    size_t fresh_ = 0;
    std::mutex lock_;
    std::vector<int16_t *> spare_;  // given back, under lock_
    size_t givenBack_ = 0;          // blocks given back so far, under lock_
};

}  // namespace zirconv::lossless
