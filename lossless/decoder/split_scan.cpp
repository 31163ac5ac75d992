#include "lossless/decoder/split_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/thread_team.h"
#include "lossless/decoder/above_sum.h"
#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/byte_buffer.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/hot_inline.h"
#include "lossless/decoder/markers.h"
#include "lossless/decoder/plain_bytes.h"
#include "lossless/decoder/processor_features.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/row_shapes.h"
#include "lossless/decoder/running_sum.h"
#include "lossless/decoder/sample_pairs.h"
#include "lossless/predictors.h"
#include "platform/scratch_memory.h"
#include "streams/stream_io.h"

namespace zirconv::lossless {

namespace {

// Fuzzing builds take these paths on the small inputs a fuzzer makes: there
// rounds, bands and blocks are a few bytes or samples long.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr bool kFuzzingSizes = true;
#else
constexpr bool kFuzzingSizes = false;
#endif
template <typename T>
constexpr T sized(T usual, T whenFuzzing) {
    return kFuzzingSizes ? whenFuzzing : usual;
}

// A round: chain B starts kHalfRoundBytes after chain A, and runs on as far
// again. Small enough that the differences of a round stay in the cache,
// large enough that the few samples B decodes before it meets A's boundaries
// cost little.
constexpr uint64_t kHalfRoundBytes = sized<uint64_t>(8192, 24);
// A round in three chains (one table for every sample, one sample a look-
// up) takes the same data in three parts: B starts a third of it after A, C
// two thirds.
constexpr uint64_t kThirdRoundBytes = 2 * kHalfRoundBytes / 3;
// How far B's boundaries are walked again for A to meet them. Codes
// mostly fall into step within a few dozen samples, and within a few
// hundred where the extra bits are many and the codes' lengths few (smooth
// 16-bit data: 270 on average on the benchmark's picture, but 1 round in 100
// needs more than 1900). The walk takes both chains side by side at about
// half the speed of the tight loop; a round that needs more than this pays
// more for it than B saves.
constexpr int64_t kMostSamplesToMeet = sized<int64_t>(2048, 64);
// The walk takes B's boundaries this many at a time, and A's up to four
// times as many.
constexpr int kWalkBlock = sized(64, 4);
constexpr int kWalkBlockA = 4 * kWalkBlock;
// With a table per place, the boundaries in a row at which B may keep step
// with A while reading its samples as another place's before the walk gives
// up. Where the places' tables read codes of some lengths alike, B keeps
// step in the wrong place for a stretch, then falls out of step and, a few
// such stretches later, into the right place: on the benchmark's pictures
// and on a colour frame whose components' tables are much alike, no stretch
// before that was longer than 181 boundaries in 300 starts. Where the tables
// hardly differ at all (three components of alike statistics), B keeps step
// in the wrong place for good, and walking on would only cost.
constexpr int64_t kMostOutOfPlace = sized<int64_t>(256, 16);
// After such a stretch, B reads with the codes all places share (see
// TwoChainDecode::mergedB_) where they are at least this many eighths of
// the look-up's entries; it goes back to the places' own tables after this
// many rounds in a row that miss A, and takes the shared codes up to this
// many times in a scan.
constexpr int kLeastSharedEighths = 7;
constexpr int kMergedMissesBeforeOwnTables = 2;
constexpr int kMostMergedTries = 4;
// Bytes past a round's end a chain may read: a sample takes at most 32 bits
// and a refill reads a word.
constexpr uint64_t kReadMarginBytes = 64;
// After this many rounds in a row in which the chains did not meet, as many
// rounds as the second constant says run with chain A alone: data that does
// not resynchronise only pays for B's work now and then.
constexpr int kMissesBeforeRoundsAlone = 3;
constexpr int kRoundsAloneAfterMisses = 16;
// Where the misses call for such a stretch the second time, the scan's
// decoder goes on in one chain instead.
constexpr int kStretchesAloneBeforeOneChain = 2;
// Scans smaller than this are not worth the set-up.
constexpr int64_t kLeastSamples = sized<int64_t>(1 << 16, 2);
// The boundaries a band after the first records of its first samples, for
// the band before it to meet. Where code lengths hardly vary (smooth 16-bit
// data), a guessed start can take well over a thousand samples to fall into
// step; a band the one before cannot meet leaves that band all the work.
constexpr int kBandBoundaries = sized(8192, 16);
// How many times a band starts again after a code no table has.
constexpr int kBandStarts = 16;
// Scans smaller than this are decoded on one thread, whatever the caller
// allows.
constexpr int64_t kLeastSamplesForBands = sized<int64_t>(1 << 18, 2);
// Rows the bands' differences must fill before their reconstruction is
// shared between two threads.
constexpr int64_t kLeastRowsInParallel = sized<int64_t>(16, 2);
// The first band's share of the data. It reconstructs its rows as it goes;
// the later bands' rows are reconstructed after they end, so the first band
// takes less, the less the more bits a sample takes to decode (the
// rebuild's cost a sample is the same whatever the data).
// - Predictor 1, whose later rows are rebuilt on two threads: two bands
//   ended within a few per cent of each other at 0.465 on smooth 8-bit data
//   (4.1 coded bits a sample), 0.48 on an 8-bit photograph (6.5), and 0.50
//   on smooth and on noisy 16-bit data (10.2 and 12.9), where 0.48 left the
//   later band 8 to 10 % behind.
// - Other predictors, whose rows each wait for the row above: the later
//   rows are rebuilt on one thread after both bands, so the first band
//   decodes d / (2 + r / d) of the decoding d, the rows' rebuild taking r.
//   An 8-bit photograph with predictor 6 (r / d about 0.45) took 1.50x less
//   time on two threads than on one at 0.48, 1.61x at 0.40 and 0.41.
double firstBandShare(double codedBitsPerSample, bool rowsAfterOnOneThread) {
    if (rowsAfterOnOneThread) return std::clamp(1 / (2 + 2.9 / codedBitsPerSample), 0.35, 0.5);
    return std::clamp(0.44 + 0.006 * codedBitsPerSample, 0.45, 0.5);
}
// Destuffed data is taken a block at a time.
constexpr size_t kCleanBlockBytes = sized<size_t>(size_t{1} << 14, 32);

// The scan's coded data with stuffed bytes taken out, from the caller's
// memory block, a window of it at a time. Offsets are in the destuffed data,
// from the start of the scan's data.
// The scan's raw coded data by offset from its start: the caller's memory
// block, or a stream read a block at a time as the data is needed (after the
// bytes the context's input still held), of which only the bytes from the
// last offset still needed on are kept.
class RawInput {
public:
    RawInput(const uint8_t *data, size_t size) : data_(data), end_(size) {}

    // The rest of the context's input as it is read when not in place.
    static RawInput fromStream(DecoderContext &ctx) {
        RawInput input(nullptr, 0);
        input.ctx_ = &ctx;
        input.kept_.assign(ctx.input + ctx.inputPos, ctx.input + ctx.inputEnd);
        input.data_ = input.kept_.data();
        input.end_ = input.kept_.size();
        input.streamEnded_ =
            ctx.inputEnded || (ctx.input != ctx.inputBuffer && !ctx.streamAfterInput);
        return input;
    }

    bool fromStream() const { return ctx_ != nullptr; }
    // The offset after the last byte available now.
    size_t end() const { return end_; }
    const uint8_t *at(size_t offset) const { return data_ + (offset - base_); }

    // Reads from the stream until the bytes before `until` are there, or the
    // stream ends.
    void reach(size_t until) {
        if (ctx_ == nullptr || streamEnded_ || until <= end_) return;
        // Bytes no longer needed go once they are the larger part, or once
        // the room held would otherwise have to grow.
        const size_t done = releasedTo_ - std::min(releasedTo_, base_);
        const bool full = kept_.size() + (until - end_) + kStreamBlock > kept_.capacity();
        if (done > 0 && ((done >= kCompactBytes && done >= kept_.size() / 2) || full)) {
            kept_.eraseFront(done);
            base_ += done;
        }
        while (end_ < until && !streamEnded_) {
            const size_t had = kept_.size();
            kept_.resize(had + kStreamBlock);
            int32_t count = StreamRead(ctx_->stream, kept_.data() + had, kStreamBlock);
            // An error reads as the end of the data, as for the one-chain
            // decoder, and is reported when the decode fails.
            if (count < 0 || count > static_cast<int32_t>(kStreamBlock)) ctx_->readFailed = true;
            count = std::clamp(count, 0, static_cast<int32_t>(kStreamBlock));
            if (count == 0) streamEnded_ = true;
            kept_.resize(had + static_cast<size_t>(count));
            end_ += static_cast<size_t>(count);
        }
        data_ = kept_.data();
    }
    // Room for the bytes a decode keeps at once: a window that does not
    // grow reuses the same memory throughout.
    void keepRoomFor(size_t bytes) {
        if (ctx_ == nullptr) return;
        kept_.reserve(bytes + kStreamBlock);
        data_ = kept_.data();
    }
    // The bytes before `offset` are not needed again.
    void release(size_t offset) { releasedTo_ = std::max(releasedTo_, offset); }

    // The context reads on from `offset` (a byte this input holds), then,
    // unless the stream has ended, from the stream.
    void handBack(DecoderContext &ctx, size_t offset) {
        const size_t start = offset - base_;
        ctx.heldInput = std::move(kept_);
        ctx.input = ctx.heldInput.data();
        ctx.inputPos = static_cast<int32_t>(start);
        ctx.inputEnd = static_cast<int32_t>(ctx.heldInput.size());
        ctx.inputReadable = ctx.inputEnd;
        ctx.clearEnd = ctx.inputPos;
        ctx.streamAfterInput = !streamEnded_;
        if (ctx.heldInput.empty()) {
            // Nothing was held: read on from the stream's own buffer.
            ctx.input = ctx.inputBuffer;
            ctx.inputPos = ctx.inputEnd = 2;
            ctx.inputReadable = kInputBufferSize;
            ctx.clearEnd = 0;
            ctx.streamAfterInput = false;
        }
    }

private:
    // The stream is read as the one-chain decoder reads it, a block of
    // kInputBlock at a time, and no block further than the data needs: a
    // descriptor is left where it always was, after the last block taken.
    static constexpr size_t kStreamBlock = kInputBlock;
    static constexpr size_t kCompactBytes = size_t{1} << 14;

    const uint8_t *data_;
    size_t base_ = 0;  // the offset of data_[0]
    size_t end_;
    DecoderContext *ctx_ = nullptr;
    ByteBuffer kept_;
    size_t releasedTo_ = 0;
    bool streamEnded_ = false;
};

class CleanData {
public:
    // The data from raw offset `rawStart` of `raw` on. A view that does not
    // `release` leaves it to its owner to say which raw bytes are done with.
    CleanData(RawInput &raw, size_t rawStart, bool release = true)
        : raw_(&raw), rawStart_(rawStart), release_(release) {}
    // The raw bytes taken so far; once the data has ended at a marker, the
    // offset of that marker's 0xFF.
    size_t rawTaken() const { return rawPos_; }
    bool ended() const { return ended_; }

    // Makes the data up to `until` available (or all of it, when it ends
    // first), keeping what lies from `keepFrom` on.
    void reach(uint64_t keepFrom, uint64_t until) {
        if (until <= end() || ended_) return;
        // What lies before keepFrom goes once it is the larger part, or once
        // the room held would otherwise have to grow.
        const bool full = bytes_.size() + (until - end()) + kCleanBlockBytes > bytes_.capacity();
        if (keepFrom > base_ && (keepFrom > base_ + bytes_.size() / 2 || full)) drop(keepFrom);
        bytes_.resize(bytes_.size() - kPadding);
        // A block at a time, but little past `until`: what lies past it is
        // moved when the window moves on.
        while (base_ + bytes_.size() < until && !ended_) {
            const uint64_t missing = until - (base_ + bytes_.size());
            takeBlock(static_cast<size_t>(
                std::clamp<uint64_t>(missing, kCleanBlockBytes / 16, kCleanBlockBytes)));
        }
        bytes_.append(kPadding, 0);
    }
    // Room for `bytes` of data from the first byte kept.
    void keepRoomFor(size_t bytes) { bytes_.reserve(bytes + kPadding); }
    // The end of the data taken so far: past it more may follow, unless the
    // data has met a marker or the end of the block.
    uint64_t end() const { return base_ + bytes_.size() - kPadding; }
    // Eight bytes from `offset` on (offset + 8 <= end()), big-endian.
    uint64_t wordAt(uint64_t offset) const {
        uint64_t word;
        std::memcpy(&word, bytes_.data() + (offset - base_), sizeof word);
        return __builtin_bswap64(word);
    }
    // The address offset 0 would have: offset o lies at origin() + o.
    const uint8_t *origin() const { return bytes_.data() - base_; }
    // Where the destuffed byte at `offset` (at most end()) lies in the block.
    size_t rawOffsetOf(uint64_t offset) const {
        size_t before = stuffedBeforeBase_;
        for (uint64_t point : stuffed_) before += point < offset ? 1 : 0;
        return static_cast<size_t>(offset) + before;
    }

private:
    void drop(uint64_t keepFrom) {
        const size_t count = static_cast<size_t>(keepFrom - base_);
        bytes_.eraseFront(count);
        base_ = keepFrom;
        auto kept = std::partition(stuffed_.begin(), stuffed_.end(),
                                   [&](uint64_t point) { return point < keepFrom; });
        stuffedBeforeBase_ += static_cast<size_t>(kept - stuffed_.begin());
        stuffed_.erase(stuffed_.begin(), kept);
        if (release_) raw_->release(rawStart_ + rawOffsetOf(keepFrom));
    }

    // Appends up to `want` bytes of destuffed data.
    void takeBlock(size_t want) {
        size_t taken = 0;
        while (taken < want) {
            if (at() == raw_->end()) raw_->reach(at() + 1);
            if (at() == raw_->end()) {
                ended_ = true;
                break;
            }
            const uint8_t *from = raw_->at(at());
            const size_t left = std::min(raw_->end() - at(), want - taken);
            // Most of the data goes through the block copy; what it leaves
            // (a block's last bytes, a 0xFF that may begin a marker) is taken
            // byte by byte below.
            const size_t had = bytes_.size();
            bytes_.resize(had + left);
            size_t written = 0;
            const size_t read =
                copyPlainBytes(from, left, bytes_.data() + had, base_ + had, stuffed_, written);
            bytes_.resize(had + written);
            rawPos_ += read;
            taken += written;
            if (read > 0) continue;
            const void *ff = std::memchr(from, 0xFF, left);
            const size_t plain =
                ff != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(ff) - from) : left;
            bytes_.append(from, plain);
            rawPos_ += plain;
            taken += plain;
            if (ff == nullptr) continue;
            // 0xFF 0x00 is a data byte 0xFF; 0xFF and anything else, or the
            // end of the data, ends the data.
            raw_->reach(at() + 2);
            if (at() + 1 < raw_->end() && *raw_->at(at() + 1) == 0) {
                stuffed_.push_back(base_ + bytes_.size());
                bytes_.push_back(0xFF);
                rawPos_ += 2;
                ++taken;
                continue;
            }
            ended_ = true;
            break;
        }
    }

    // Zero bytes after the data, so that a word read at any offset up to
    // end() + 16 stays inside bytes_ (a chain that runs past the end of an
    // interval's data by a sample or two reads there before it is stopped).
    static constexpr size_t kPadding = 32;

    static ByteBuffer paddingOnly() {
        ByteBuffer bytes;
        bytes.append(kPadding, 0);
        return bytes;
    }

    // The raw offset of the next byte to take.
    size_t at() const { return rawStart_ + rawPos_; }

    RawInput *raw_;
    size_t rawStart_;
    bool release_;
    size_t rawPos_ = 0;  // from rawStart_
    ByteBuffer bytes_ = paddingOnly();
    uint64_t base_ = 0;
    bool ended_ = false;
    // Offsets of the data bytes that were followed by a stuffed 0x00, from
    // base_ on, and how many came before base_.
    std::vector<uint64_t> stuffed_;
    size_t stuffedBeforeBase_ = 0;
};

// One chain's bits, as BitReader holds them: the next bit at the top of
// `buffer`, the low byte of `count` the bits held.
struct Chain {
    uint64_t buffer = 0;
    uint32_t count = 0;
    uint64_t next = 0;  // the next byte to take
    bool failed = false;
    int failedAt = 0;  // the sample of its run that failed

    uint32_t held() const { return static_cast<uint8_t>(count); }
    uint64_t position() const { return next * 8 - held(); }
};

// The tables of a scan whose components have tables of their own, by a
// sample's place in its group (a column of an interleaved row, a pair of a
// two-sample row): its phase, the scan's sample count modulo `places`.
// Indexed by phase + k for the k-th sample after one of known phase, up to
// a run and a sample past the last place, so that a run looks its tables up
// without a modulo; `wrap[i]` is i modulo `places`. The tight loop takes a
// difference's offset from its look-up entry rather than from the table's
// array of offsets: one shift more a sample, but half the memory in the
// cache for each table.
struct PlaceTables {
    static constexpr int kEntries = 16;

    PlaceTables(const DecoderContext &ctx, const ScanTables &tables) {
        const int components = ctx.info.scanComponentCount;
        bool oneTable = true;
        for (int k = 1; k < components; ++k) {
            oneTable = oneTable && tables.table[k] == tables.table[0];
        }
        if (!oneTable) {
            places = ctx.layout == RowLayout::TwoSample ? components + 1 : components;
        }
        for (int i = 0; i < kEntries; ++i) {
            const int place = i % places;
            // A two-sample row's group starts with the first component's
            // two samples.
            const int component =
                ctx.layout == RowLayout::TwoSample ? std::max(0, place - 1) : place;
            const HuffmanTable *own = tables.table[oneTable ? 0 : component];
            table[i] = own;
            lookup[i] = oneTable ? tables.lookup : own->differenceLookup;
            wrap[i] = static_cast<uint8_t>(place);
        }
    }

    int places = 1;
    const HuffmanTable *table[kEntries] = {};
    const uint32_t *lookup[kEntries] = {};
    uint8_t wrap[kEntries] = {};
};

Chain chainAt(const CleanData &data, uint64_t bitPosition) {
    Chain chain;
    chain.next = bitPosition / 8;
    const uint32_t skip = static_cast<uint32_t>(bitPosition % 8);
    chain.buffer = data.wordAt(chain.next) << skip;
    chain.count = 64 - skip;
    chain.next += 8;
    return chain;
}

// Tops the chain up to at least 57 bits, when it holds fewer; the caller
// made sure that the words it reads lie before data.end().
ZIRCONV_HOT void refill(const CleanData &data, Chain &chain) {
    const uint32_t held = chain.held();
    if (held >= kRunBits) return;
    chain.buffer |= data.wordAt(chain.next) >> held;
    const uint32_t bytes = (64 - held) >> 3;
    chain.next += bytes;
    chain.count = held + 8 * bytes;
}

inline uint32_t take(Chain &chain, int n) {
    const uint32_t value = static_cast<uint32_t>(chain.buffer >> (64 - n));
    chain.buffer <<= n;
    chain.count -= static_cast<uint32_t>(n);
    return value;
}

// The difference of `category` (0..16): its extra bits, which the buffer
// holds, are taken from the top of it (the bits held sit in the low byte of
// `count`, as in Chain).
ZIRCONV_HOT int32_t takeDifference(uint64_t &buffer, uint32_t &count, uint32_t category) {
    if (category == 0) return 0;
    if (category == 16) return kCategory16Difference;
    const uint32_t bits = static_cast<uint32_t>(buffer >> (64 - category));
    buffer <<= category;
    count -= category;
    return extendDifference(bits, static_cast<int>(category));
}

// The difference of an entry the look-up does not decode on its own, by the
// steps the one-chain decoder takes; false for a code no table has (the
// chain then stands where that decoder fails).
[[gnu::noinline]] bool slowDifference(const CleanData &data, Chain &chain,
                                      const HuffmanTable &table, uint32_t entry,
                                      int32_t &difference) {
    refill(data, chain);
    int length = static_cast<int>(lookupCodeLength(entry));
    int category;
    if (length != 0) {
        take(chain, length);
        category = static_cast<int>(lookupSymbol(entry));
    } else {
        const uint32_t peek = static_cast<uint32_t>(chain.buffer >> 56);
        if (int short_ = table.lookaheadLength[peek]; short_ != 0) {
            take(chain, short_);
            category = table.lookaheadSymbol[peek];
        } else {
            take(chain, 8);
            int32_t code = static_cast<int32_t>(peek);
            length = 8;
            while (table.MAXCODE[length] < code) {
                code = 2 * code + static_cast<int32_t>(take(chain, 1));
                ++length;
            }
            if (length > 16) return false;
            const int index = table.VALPTR[length] + code - table.MINCODE[length];
            if (index < 0 || index > 255) return false;
            category = table.HUFFVAL[index];
        }
    }
    if (category > 16) return false;
    refill(data, chain);
    difference = takeDifference(chain.buffer, chain.count, static_cast<uint32_t>(category));
    // A run of samples after one check, as after a refill.
    refill(data, chain);
    return true;
}

// One difference; the chain holds at least kFastBitsMax bits, and after a
// slow one at least kRunBits again.
ZIRCONV_HOT int32_t nextOf(const CleanData &data, Chain &chain, const uint32_t *lookup,
                           const HuffmanTable &table, int inRun = 0) {
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    const uint32_t entry = lookup[chain.buffer >> peekShift];
    if (__builtin_expect(lookupTotalBits(entry) != 0, 1)) {
        const uint32_t codeAndExtra = static_cast<uint32_t>(chain.buffer >> ((0u - entry) & 63));
        chain.buffer <<= entry & 63;
        chain.count -= entry;
        return static_cast<int32_t>(codeAndExtra) + lookupOffset(entry);
    }
    // Through a copy, so that the caller's chain never has its address taken
    // and stays in registers.
    Chain copy = chain;
    int32_t difference = 0;
    if (!slowDifference(data, copy, table, entry, difference) && !copy.failed) {
        copy.failed = true;
        copy.failedAt = inRun;
    }
    chain = copy;
    return difference;
}

// A tight loop's chain, its bits held in the low byte of `count` (as in
// Chain), topped up to at least kRunBits when it holds fewer.
ZIRCONV_HOT void topUpBits(const uint8_t *origin, uint64_t &buffer, uint32_t &count,
                           uint64_t &next) {
    const uint32_t held = static_cast<uint8_t>(count);
    if (held >= static_cast<uint32_t>(kRunBits)) return;
    uint64_t word;
    std::memcpy(&word, origin + next, sizeof word);
    buffer |= __builtin_bswap64(word) >> held;
    const uint32_t bytes = (64 - held) >> 3;
    next += bytes;
    count = held + 8 * bytes;
}

// The refill after a run or a sample: the chain then holds fewer than 64
// bits (every sample takes one at least), so it needs no test: a word
// shifted right by the bits held, and the whole bytes that fit.
ZIRCONV_HOT void refillAfterTaking(const uint8_t *origin, uint64_t &buffer, uint32_t &count,
                                   uint64_t &next) {
    const uint32_t held = static_cast<uint8_t>(count);
    uint64_t word;
    std::memcpy(&word, origin + next, sizeof word);
    buffer |= __builtin_bswap64(word) >> held;
    const uint32_t bytes = (64 - held) >> 3;
    next += bytes;
    count += 8 * bytes;
}

// A sample of a run of one table's look-ups, its offset from `offsets`:
// false, with nothing taken, where the look-up does not decode it on its
// own. The shift that takes the look-up's index is `peekShift`, which the
// loops keep in a register.
ZIRCONV_HOT bool sampleOfRun(const uint32_t *lookup, const int32_t *offsets, int peekShift,
                             uint64_t &buffer, uint32_t &count, int16_t *&out) {
    const uint64_t index = buffer >> peekShift;
    const uint32_t entry = lookup[index];
    if (__builtin_expect(lookupTotalBits(entry) == 0, 0)) return false;
    const uint32_t codeAndExtra = static_cast<uint32_t>(buffer >> ((0u - entry) & 63));
    buffer <<= entry & 63;
    count -= entry;
    *out++ = static_cast<int16_t>(static_cast<int32_t>(codeAndExtra) + offsets[index]);
    return true;
}

// The sample a run stopped at, when its code is in the look-up's index but
// its code and extra bits exceed what three samples of a refill allow (in
// noisy 16-bit data, a rare category with a long code): taken after a
// refill, as the careful path would take it, rather than leaving the loop
// for it. False, with nothing taken, for any other.
ZIRCONV_HOT bool longSampleOf(const uint8_t *origin, const uint32_t *lookup, int peekShift,
                              uint64_t &buffer, uint32_t &count, uint64_t &next, int16_t *&out) {
    // The look-up made again here: kept from the run, its index would take
    // an instruction of every sample of the run.
    asm("" : "+r"(buffer));
    const uint32_t entry = lookup[buffer >> peekShift];
    const uint32_t length = lookupCodeLength(entry);
    const uint32_t category = lookupSymbol(entry);
    if (length == 0 || category > 16) return false;
    topUpBits(origin, buffer, count, next);
    buffer <<= length;
    count -= length;
    *out++ = static_cast<int16_t>(takeDifference(buffer, count, category));
    return true;
}

// Runs of both chains, one after the other, while A is before `stopA`, B
// before `stopB` (up to a few runs short of them), both within their output
// (each run starts before `endA` and `endB`), and every sample decodes
// through the look-up alone. Stops before a sample that needs more, leaving
// it to the caller. Everything lives in registers here: no call, no failure.
//
// With `Pairs`, each look-up goes first to the two-sample table, which gives
// one or two samples (so a run gives up to 2 * kRunSamples), and to the
// difference look-up only where that gives none.
//
// With `Phased`, each sample takes the tables of its place in its group from
// `places`, the first of A's at phase `phaseA`, of B's at `phaseB`; else
// every sample takes `lookup` and `offsets`. A chain's phase is kept beside
// its bits and never waits for them: it adds no step to the chain. With
// `PhasedB` false (and `Phased`), B alone takes `lookup` and `offsets`. With
// `WholeGroups`, a run is a whole group (as many places as a run has
// samples, as in RGB with a table per component), and a chain's phase after
// a run is what it was before.
template <bool Pairs, bool WithB = true, bool Phased = false, bool PhasedB = Phased,
          bool WholeGroups = false>
ZIRCONV_HOT void bothChainsBody(const uint8_t *originA, const uint8_t *originB,
                                const uint32_t *lookup, const int32_t *offsets,
                                const uint64_t *pairs, const PlaceTables *places,
                                [[maybe_unused]] int phaseA, [[maybe_unused]] int phaseB,
                                Chain &chainA, Chain &chainB, int16_t *&toA, int16_t *&toB,
                                uint64_t stopA, uint64_t stopB, const int16_t *endA,
                                const int16_t *endB) {
    static_assert(!(Pairs && Phased), "pairs are looked up in one table");
    // Each chain's bits held sit in the low byte of its count, as in Chain:
    // a sample takes its entry whole from the count, whose low byte is then
    // right whatever the entry's higher bits are.
    uint64_t bufferA = chainA.buffer, bufferB = chainB.buffer;
    uint32_t countA = chainA.count, countB = chainB.count;
    uint64_t nextA = chainA.next, nextB = chainB.next;
    int16_t *outA = toA, *outB = toB;
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    // A run of kRunSamples; false, with nothing taken from the run's sample
    // the look-up does not decode on its own, at such a sample.
    auto runOf = [lookup, offsets, pairs, places, &peekShift](
                     auto phased, uint64_t &buffer, uint32_t &count, int16_t *&out,
                     [[maybe_unused]] int &phase) ZIRCONV_HOT_LAMBDA {
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            if constexpr (decltype(phased)::value) {
                const uint32_t entry = places->lookup[phase + k][buffer >> peekShift];
                if (__builtin_expect(lookupTotalBits(entry) == 0, 0)) {
                    phase = places->wrap[phase + k];
                    return false;
                }
                const uint32_t codeAndExtra = static_cast<uint32_t>(buffer >> ((0u - entry) & 63));
                buffer <<= entry & 63;
                count -= entry;
                *out++ =
                    static_cast<int16_t>(static_cast<int32_t>(codeAndExtra) + lookupOffset(entry));
                continue;
            }
            if constexpr (Pairs) {
                const uint64_t pair = pairs[buffer >> peekShift];
                if (__builtin_expect(pairSamples(pair) != 0, 1)) {
                    buffer <<= pairBits(pair);
                    count -= static_cast<uint32_t>(pair);
                    out[0] = static_cast<int16_t>(pairFirst(pair));
                    out[1] = static_cast<int16_t>(pairSecond(pair));
                    out += pairSamples(pair);
                    continue;
                }
            }
            if (!sampleOfRun(lookup, offsets, peekShift, buffer, count, out)) return false;
        }
        if constexpr (decltype(phased)::value && !WholeGroups) {
            phase = places->wrap[phase + kRunSamples];
        }
        return true;
    };
    // The sample a run stopped at, where it is only too long for a run
    // (longSampleOf).
    auto longSample = [lookup, places, &peekShift](auto phased, const uint8_t *origin,
                                                   uint64_t &buffer, uint32_t &count,
                                                   uint64_t &next, int16_t *&out,
                                                   [[maybe_unused]] int &phase) ZIRCONV_HOT_LAMBDA {
        const uint32_t *lookupHere = lookup;
        if constexpr (decltype(phased)::value) lookupHere = places->lookup[phase];
        if (!longSampleOf(origin, lookupHere, peekShift, buffer, count, next, out)) return false;
        if constexpr (decltype(phased)::value) phase = places->wrap[phase + 1];
        return true;
    };
    // A chain whose next byte lies before stop / 8 stands before `stop`;
    // the output's room is counted in runs, each giving at most `most`
    // samples, as long as no run stopped short. An iteration takes a chain's
    // next byte on by at most `farthest` (two refills), so the runs that
    // surely end before both stops are counted ahead, and each iteration
    // checks a count alone. Near a stop the loop may end a few runs early,
    // which the caller's careful path takes.
    constexpr int64_t most = Pairs ? 2 * kRunSamples : kRunSamples;
    constexpr uint64_t farthest = 16;
    // Before the first run the usual refill, which leaves a full buffer
    // alone; after each run one without a test.
    topUpBits(originA, bufferA, countA, nextA);
    if constexpr (WithB) topUpBits(originB, bufferB, countB, nextB);
    const uint64_t stopByteA = stopA / 8, stopByteB = stopB / 8;
    bool whole = true;
    while (whole) {
        const int64_t room = WithB ? std::min(endA - outA, endB - outB) : endA - outA;
        if (room <= 0 || nextA >= stopByteA || (WithB && nextB >= stopByteB)) break;
        const uint64_t before =
            WithB ? std::min(stopByteA - nextA, stopByteB - nextB) : stopByteA - nextA;
        const int64_t safe = static_cast<int64_t>(std::max<uint64_t>(1, before / farthest));
        for (int64_t runs = std::min((room + most - 1) / most, safe); runs > 0; --runs) {
            // A run cut short by a long sample goes on at the next run.
            constexpr std::bool_constant<Phased> phasedA;
            constexpr std::bool_constant<PhasedB> phasedB;
            if ((!runOf(phasedA, bufferA, countA, outA, phaseA) &&
                 !longSample(phasedA, originA, bufferA, countA, nextA, outA, phaseA)) ||
                (WithB && !runOf(phasedB, bufferB, countB, outB, phaseB) &&
                 !longSample(phasedB, originB, bufferB, countB, nextB, outB, phaseB))) {
                whole = false;
                break;
            }
            refillAfterTaking(originA, bufferA, countA, nextA);
            if constexpr (WithB) refillAfterTaking(originB, bufferB, countB, nextB);
        }
    }
    chainA.buffer = bufferA;
    chainA.count = countA;
    chainA.next = nextA;
    toA = outA;
    if constexpr (WithB) {
        chainB.buffer = bufferB;
        chainB.count = countB;
        chainB.next = nextB;
        toB = outB;
    }
}

using BothChains = void (*)(const uint8_t *, const uint8_t *, const uint32_t *, const int32_t *,
                            const uint64_t *, const PlaceTables *, int, int, Chain &, Chain &,
                            int16_t *&, int16_t *&, uint64_t, uint64_t, const int16_t *,
                            const int16_t *);

// The loop for any x86-64 processor and, where the processor has them, with
// the BMI2 shifts, which take their amount from any register. Without B, the
// same loop for chain A alone (B's arguments are not used).
template <bool Pairs, bool WithB = true, bool Phased = false, bool PhasedB = Phased,
          bool WholeGroups = false>
[[gnu::noinline]] void bothChainsAnyProcessor(const uint8_t *originA, const uint8_t *originB,
                                              const uint32_t *lookup, const int32_t *offsets,
                                              const uint64_t *pairs, const PlaceTables *places,
                                              int phaseA, int phaseB, Chain &chainA, Chain &chainB,
                                              int16_t *&toA, int16_t *&toB, uint64_t stopA,
                                              uint64_t stopB, const int16_t *endA,
                                              const int16_t *endB) {
    bothChainsBody<Pairs, WithB, Phased, PhasedB, WholeGroups>(
        originA, originB, lookup, offsets, pairs, places, phaseA, phaseB, chainA, chainB, toA, toB,
        stopA, stopB, endA, endB);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Pairs, bool WithB = true, bool Phased = false, bool PhasedB = Phased,
          bool WholeGroups = false>
[[gnu::noinline, gnu::target("bmi2")]] void bothChainsBmi2(
    const uint8_t *originA, const uint8_t *originB, const uint32_t *lookup, const int32_t *offsets,
    const uint64_t *pairs, const PlaceTables *places, int phaseA, int phaseB, Chain &chainA,
    Chain &chainB, int16_t *&toA, int16_t *&toB, uint64_t stopA, uint64_t stopB,
    const int16_t *endA, const int16_t *endB) {
    bothChainsBody<Pairs, WithB, Phased, PhasedB, WholeGroups>(
        originA, originB, lookup, offsets, pairs, places, phaseA, phaseB, chainA, chainB, toA, toB,
        stopA, stopB, endA, endB);
}
#endif

// The loop of a table per place whose runs are whole groups where they are
// (`whole`), or not.
template <template <bool, bool, bool, bool, bool> class Loop, bool WithB, bool PhasedB>
BothChains placedLoop(bool whole) {
    return whole ? Loop<false, WithB, true, PhasedB, true>::function
                 : Loop<false, WithB, true, PhasedB, false>::function;
}

template <bool Pairs, bool WithB, bool Phased, bool PhasedB, bool WholeGroups>
struct AnyProcessorLoop {
    static constexpr BothChains function =
        bothChainsAnyProcessor<Pairs, WithB, Phased, PhasedB, WholeGroups>;
};

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Pairs, bool WithB, bool Phased, bool PhasedB, bool WholeGroups>
struct Bmi2Loop {
    static constexpr BothChains function =
        bothChainsBmi2<Pairs, WithB, Phased, PhasedB, WholeGroups>;
};
#endif

// The loop for this processor: of pair look-ups, of a table per place (with
// `places` above 1), or of one table; of both chains or A alone. With
// `placeFreeB`, A takes a table per place and B one table for all (see
// TwoChainDecode::mergedB_).
template <bool WithB, template <bool, bool, bool, bool, bool> class Loop>
BothChains chainsOf(bool pairs, int places, bool placeFreeB) {
    const bool whole = places == kRunSamples;
    if (pairs) return Loop<true, WithB, false, false, false>::function;
    if (placeFreeB) return placedLoop<Loop, WithB, false>(whole);
    if (places > 1) return placedLoop<Loop, WithB, true>(whole);
    return Loop<false, WithB, false, false, false>::function;
}

template <bool WithB>
BothChains chainsForThisProcessor(bool pairs, int places, bool placeFreeB) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasBmi2()) return chainsOf<WithB, Bmi2Loop>(pairs, places, placeFreeB);
#endif
    return chainsOf<WithB, AnyProcessorLoop>(pairs, places, placeFreeB);
}
BothChains bothChainsForThisProcessor(bool pairs, int places = 1, bool placeFreeB = false) {
    return chainsForThisProcessor<true>(pairs, places, placeFreeB);
}
BothChains chainAloneForThisProcessor(bool pairs, int places = 1) {
    return chainsForThisProcessor<false>(pairs, places, false);
}

// The walk's two chains side by side, a sample of each a step: B's
// boundaries into boundsB[nb + 1...], A's into boundsA[na + 1...] and A's
// differences into outA[na...], while B has fewer than `mostB` boundaries
// and every sample decodes through the look-up alone; A takes its sample of
// a step only while it has fewer than `mostA` and its next byte lies before
// `endA` (past the last boundary B can have, and inside the data a round
// may read). Stops before a sample that needs more, with WalkStop::B or
// WalkStop::A for the chain that met it (in a step, B's sample comes
// first). B reads with `lookupB` where that is not null, else each sample
// with its place's table, as A does. Both chains hold at least kRunBits
// bits before and after. Everything lives in registers here.
enum class WalkStop { Limits, A, B };

struct WalkState {
    Chain *a, *b;
    int placeA, placeB;
    int64_t na, nb;
    uint64_t endA;  // see walkBody

    // Whether A may take another sample beside B's, as walkBody says.
    bool aGoesOn(int64_t mostA) const { return na < mostA && a->next < endA; }
};

ZIRCONV_HOT WalkStop walkBody(const uint8_t *origin, const PlaceTables &places,
                              const uint32_t *lookupB, WalkState &state, int16_t *outA,
                              uint64_t *boundsA, uint64_t *boundsB, int64_t mostA, int64_t mostB) {
    uint64_t bufferA = state.a->buffer, bufferB = state.b->buffer;
    uint32_t countA = state.a->count, countB = state.b->count;
    uint64_t nextA = state.a->next, nextB = state.b->next;
    int placeA = state.placeA, placeB = state.placeB;
    int64_t na = state.na, nb = state.nb;
    const uint64_t endA = state.endA;
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    // A sample's code and extra bits taken, and the chain topped up.
    auto take = [origin](uint32_t entry, uint64_t &buffer, uint32_t &count,
                         uint64_t &next) ZIRCONV_HOT_LAMBDA {
        const uint32_t codeAndExtra = static_cast<uint32_t>(buffer >> ((0u - entry) & 63));
        buffer <<= entry & 63;
        count -= entry;
        refillAfterTaking(origin, buffer, count, next);
        return static_cast<int32_t>(codeAndExtra) + lookupOffset(entry);
    };
    WalkStop stop = WalkStop::Limits;
    while (nb < mostB) {
        const uint32_t *tableB = lookupB != nullptr ? lookupB : places.lookup[placeB];
        const uint32_t entryB = tableB[bufferB >> peekShift];
        if (__builtin_expect(lookupTotalBits(entryB) == 0, 0)) {
            stop = WalkStop::B;
            break;
        }
        take(entryB, bufferB, countB, nextB);
        placeB = places.wrap[placeB + 1];
        boundsB[++nb] = nextB * 8 - static_cast<uint8_t>(countB);
        if (na >= mostA || nextA >= endA) continue;
        const uint32_t entryA = places.lookup[placeA][bufferA >> peekShift];
        if (__builtin_expect(lookupTotalBits(entryA) == 0, 0)) {
            stop = WalkStop::A;
            break;
        }
        outA[na] = static_cast<int16_t>(take(entryA, bufferA, countA, nextA));
        placeA = places.wrap[placeA + 1];
        boundsA[++na] = nextA * 8 - static_cast<uint8_t>(countA);
    }
    state.a->buffer = bufferA;
    state.a->count = countA;
    state.a->next = nextA;
    state.b->buffer = bufferB;
    state.b->count = countB;
    state.b->next = nextB;
    state.placeA = placeA;
    state.placeB = placeB;
    state.na = na;
    state.nb = nb;
    return stop;
}

using WalkBoth = WalkStop (*)(const uint8_t *, const PlaceTables &, const uint32_t *, WalkState &,
                              int16_t *, uint64_t *, uint64_t *, int64_t, int64_t);

[[gnu::noinline]] WalkStop walkAnyProcessor(const uint8_t *origin, const PlaceTables &places,
                                            const uint32_t *lookupB, WalkState &state,
                                            int16_t *outA, uint64_t *boundsA, uint64_t *boundsB,
                                            int64_t mostA, int64_t mostB) {
    return walkBody(origin, places, lookupB, state, outA, boundsA, boundsB, mostA, mostB);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::noinline, gnu::target("bmi2")]] WalkStop walkBmi2(
    const uint8_t *origin, const PlaceTables &places, const uint32_t *lookupB, WalkState &state,
    int16_t *outA, uint64_t *boundsA, uint64_t *boundsB, int64_t mostA, int64_t mostB) {
    return walkBody(origin, places, lookupB, state, outA, boundsA, boundsB, mostA, mostB);
}
#endif

// The walk's loop for this processor: with the BMI2 shifts where it has them.
WalkBoth walkForThisProcessor() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasBmi2()) return walkBmi2;
#endif
    return walkAnyProcessor;
}

// Three chains in one loop, as bothChainsBody takes two (one table, one
// sample a look-up): runs of A, B and C one after the other while A is
// before `stopA`, B before `stopB` and C before `stopC` (up to a few runs
// short of them), each run starting before its chain's end of output, and
// every sample decodes through the look-up alone. Each sample's look-up
// waits for the one before it, and two such chains still leave the
// processor idle part of the time: a loop of this shape over synthetic codes
// took 1.08 ns a sample in two chains and 0.86 ns in three.
ZIRCONV_HOT void threeChainsBody(const uint8_t *origin, const uint32_t *lookup,
                                 const int32_t *offsets, Chain &chainA, Chain &chainB,
                                 Chain &chainC, int16_t *&toA, int16_t *&toB, int16_t *&toC,
                                 uint64_t stopA, uint64_t stopB, uint64_t stopC,
                                 const int16_t *endA, const int16_t *endB, const int16_t *endC) {
    uint64_t bufferA = chainA.buffer, bufferB = chainB.buffer, bufferC = chainC.buffer;
    uint32_t countA = chainA.count, countB = chainB.count, countC = chainC.count;
    uint64_t nextA = chainA.next, nextB = chainB.next, nextC = chainC.next;
    int16_t *outA = toA, *outB = toB, *outC = toC;
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    auto runOf = [lookup, offsets, &peekShift](uint64_t &buffer, uint32_t &count, int16_t *&out)
                     ZIRCONV_HOT_LAMBDA {
#pragma GCC unroll 3
                         for (int k = 0; k < kRunSamples; ++k) {
                             if (!sampleOfRun(lookup, offsets, peekShift, buffer, count, out))
                                 return false;
                         }
                         return true;
                     };
    auto longSample = [origin, lookup, &peekShift](uint64_t &buffer, uint32_t &count,
                                                   uint64_t &next,
                                                   int16_t *&out) ZIRCONV_HOT_LAMBDA {
        return longSampleOf(origin, lookup, peekShift, buffer, count, next, out);
    };
    // As in bothChainsBody: the usual refill before the first run, one
    // without a test after each.
    topUpBits(origin, bufferA, countA, nextA);
    topUpBits(origin, bufferB, countB, nextB);
    topUpBits(origin, bufferC, countC, nextC);
    const uint64_t stopByteA = stopA / 8, stopByteB = stopB / 8, stopByteC = stopC / 8;
    constexpr uint64_t farthest = 16;
    bool whole = true;
    while (whole) {
        const int64_t room = std::min({endA - outA, endB - outB, endC - outC});
        if (room <= 0 || nextA >= stopByteA || nextB >= stopByteB || nextC >= stopByteC) break;
        const uint64_t before = std::min({stopByteA - nextA, stopByteB - nextB, stopByteC - nextC});
        const int64_t safe = static_cast<int64_t>(std::max<uint64_t>(1, before / farthest));
        for (int64_t runs = std::min((room + kRunSamples - 1) / kRunSamples, safe); runs > 0;
             --runs) {
            // A run cut short by a long sample goes on at the next run.
            if ((!runOf(bufferA, countA, outA) && !longSample(bufferA, countA, nextA, outA)) ||
                (!runOf(bufferB, countB, outB) && !longSample(bufferB, countB, nextB, outB)) ||
                (!runOf(bufferC, countC, outC) && !longSample(bufferC, countC, nextC, outC))) {
                whole = false;
                break;
            }
            refillAfterTaking(origin, bufferA, countA, nextA);
            refillAfterTaking(origin, bufferB, countB, nextB);
            refillAfterTaking(origin, bufferC, countC, nextC);
        }
    }
    chainA.buffer = bufferA;
    chainA.count = countA;
    chainA.next = nextA;
    chainB.buffer = bufferB;
    chainB.count = countB;
    chainB.next = nextB;
    chainC.buffer = bufferC;
    chainC.count = countC;
    chainC.next = nextC;
    toA = outA;
    toB = outB;
    toC = outC;
}

using ThreeChains = void (*)(const uint8_t *, const uint32_t *, const int32_t *, Chain &, Chain &,
                             Chain &, int16_t *&, int16_t *&, int16_t *&, uint64_t, uint64_t,
                             uint64_t, const int16_t *, const int16_t *, const int16_t *);

[[gnu::noinline]] void threeChainsAnyProcessor(const uint8_t *origin, const uint32_t *lookup,
                                               const int32_t *offsets, Chain &a, Chain &b, Chain &c,
                                               int16_t *&toA, int16_t *&toB, int16_t *&toC,
                                               uint64_t stopA, uint64_t stopB, uint64_t stopC,
                                               const int16_t *endA, const int16_t *endB,
                                               const int16_t *endC) {
    threeChainsBody(origin, lookup, offsets, a, b, c, toA, toB, toC, stopA, stopB, stopC, endA,
                    endB, endC);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::noinline, gnu::target("bmi2")]] void threeChainsBmi2(
    const uint8_t *origin, const uint32_t *lookup, const int32_t *offsets, Chain &a, Chain &b,
    Chain &c, int16_t *&toA, int16_t *&toB, int16_t *&toC, uint64_t stopA, uint64_t stopB,
    uint64_t stopC, const int16_t *endA, const int16_t *endB, const int16_t *endC) {
    threeChainsBody(origin, lookup, offsets, a, b, c, toA, toB, toC, stopA, stopB, stopC, endA,
                    endB, endC);
}
#endif

ThreeChains threeChainsForThisProcessor() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasBmi2()) return threeChainsBmi2;
#endif
    return threeChainsAnyProcessor;
}

// The base (half the samples' range) of samples of 14 bits.
constexpr int32_t kWidestUnkeptBase = 1 << 13;

// A sample predicted from its left neighbour `left`, the sample above `b`
// and the one above-left `c` (predictors 4 to 7), not kept to 16 bits: with
// predictors 4 and 6, `u` is its difference plus the sample above (see
// addAbove), taken as a signed 16-bit value; with 5 and 7, `d` is its
// difference.
template <int Rule>
ZIRCONV_HOT int32_t unkeptFromTheLeft(int32_t left, int32_t b, int32_t c, int32_t u, int32_t d) {
    if constexpr (Rule == 4) {
        return left + (static_cast<int16_t>(u) - c);
    } else if constexpr (Rule == 6) {
        return static_cast<int16_t>(u) + ((left - c) >> 1);
    } else if constexpr (Rule == 5) {
        return left + (((b - c) >> 1) + d);
    } else {
        static_assert(Rule == 7, "predictors 4 to 7");
        return ((left + b) >> 1) + d;
    }
}

// A row of one component from column 1 on, from the left, predictors 4 to
// 7; with predictors 4 and 6, current[] holds each difference plus the
// sample above (addAbove), taken as a signed 16-bit value. Without `Wrap`,
// samples are not kept to 16 bits as they go, which takes a step off the
// chain from each sample to the next; what comes back then has a bit above
// the low 16 where any sample left 0..65535, and the row must be taken
// again with `Wrap`. Intact samples of 14 bits at most never do: they fit
// their precision, and the difference plus the sample above, the sample less
// Ra - Rc (predictor 4) or half of it (6), lies between -2^14 and 2^15, a
// signed 16-bit value. Only damaged or made-up data makes the second pass.
template <int Rule, bool Wrap>
ZIRCONV_HOT uint32_t rowFromTheLeft(const int16_t *differences, int32_t width, uint16_t *current,
                                    const uint16_t *previous) {
    uint32_t spill = 0;
    int32_t left = current[0];
    int32_t x = 1;
    if constexpr (!Wrap && (Rule == 6 || Rule == 7)) {
        // Two samples a step: the second's prediction written out from the
        // sample before the first, so that the chain from one step to the
        // next takes five operations for two samples rather than six.
        for (; x + 1 < width; x += 2) {
            int32_t first, second;
            if constexpr (Rule == 6) {
                const int32_t u1 = static_cast<int16_t>(current[x]);
                const int32_t u2 = static_cast<int16_t>(current[x + 1]);
                const int32_t half = (left - previous[x - 1]) >> 1;
                first = u1 + half;
                second = u2 + ((half + (u1 - previous[x])) >> 1);
            } else {
                const int32_t d1 = differences[x], d2 = differences[x + 1];
                const int32_t half = (left + previous[x]) >> 1;
                first = half + d1;
                second = ((half + (d1 + previous[x + 1])) >> 1) + d2;
            }
            spill |= static_cast<uint32_t>(first) | static_cast<uint32_t>(second);
            current[x] = static_cast<uint16_t>(first);
            current[x + 1] = static_cast<uint16_t>(second);
            left = second;
        }
    }
    for (; x < width; ++x) {
        int32_t value =
            unkeptFromTheLeft<Rule>(left, previous[x], previous[x - 1], current[x], differences[x]);
        if constexpr (Wrap) {
            value = static_cast<uint16_t>(value);
        } else {
            spill |= static_cast<uint32_t>(value);
        }
        left = value;
        current[x] = static_cast<uint16_t>(value);
    }
    return spill;
}

// One row from its differences: the first of the scan from the base and from
// the left, every other by the predictor, column 0 from above.
template <int Rule>
void reconstructRow(const int16_t *differences, int32_t width, int32_t base, uint16_t *current,
                    const uint16_t *previous) {
    if (previous == nullptr) {
        runningSum(differences, width, base, current);
        return;
    }
    if constexpr (Rule == 1) {
        runningSum(differences, width, previous[0], current);
    } else if constexpr (Rule == 2) {
        addAbove(differences, previous, current, width);
    } else if constexpr (Rule >= 4) {
        // Column 0 from above; with predictors 4 and 6 the sample above
        // taken for the whole row first (addAbove), leaving Ra and Rc to
        // the loop from the left; samples of 14 bits at most (half their
        // range, the base, 8192 at most) not kept to 16 bits as they go.
        if constexpr (Rule == 4 || Rule == 6) {
            addAbove(differences, previous, current, width);
        } else {
            current[0] = reconstruct(previous[0], differences[0]);
        }
        if (base <= kWidestUnkeptBase &&
            rowFromTheLeft<Rule, false>(differences, width, current, previous) >> 16 == 0) {
            return;
        }
        if constexpr (Rule == 4 || Rule == 6) addAbove(differences, previous, current, width);
        rowFromTheLeft<Rule, true>(differences, width, current, previous);
    } else {
        int32_t left = reconstruct(previous[0], differences[0]);
        current[0] = static_cast<uint16_t>(left);
        for (int32_t x = 1; x < width; ++x) {
            left = reconstruct(predict<Rule>(left, previous[x], previous[x - 1]), differences[x]);
            current[x] = static_cast<uint16_t>(left);
        }
    }
}

// Rows of one component predicted from the left and above through Ra
// (predictors 6 and 7) two at a time: the second taken from the first as the
// first goes, its sample x beside the first's x + 1. Each row's chain from a
// sample to its right-hand neighbour is as long as before, but the two run
// side by side. Samples are not kept to 16 bits as they go, as in
// rowFromTheLeft without `Wrap`; false where any left 0..65535 (damaged or
// made-up data), and then the rows must be taken again one by one.
template <int Rule>
bool twoRowsFromTheLeft(const int16_t *d0, const int16_t *d1, int32_t width, uint16_t *row0,
                        uint16_t *row1, const uint16_t *previous) {
    uint32_t spill = 0;
    // Column 0 of both from above, then the first row's column 1 alone.
    int32_t left0 = reconstruct(previous[0], d0[0]);
    int32_t left1 = reconstruct(left0, d1[0]);
    row0[0] = static_cast<uint16_t>(left0);
    row1[0] = static_cast<uint16_t>(left1);
    if (width == 1) return true;
    int32_t above2 = left0;  // the first row's sample two columns back
    left0 = unkeptFromTheLeft<Rule>(left0, previous[1], previous[0], d0[1] + previous[1], d0[1]);
    row0[1] = static_cast<uint16_t>(left0);
    spill |= static_cast<uint32_t>(left0);
    for (int32_t x = 2; x < width; ++x) {
        const int32_t above1 = left0;
        left0 = unkeptFromTheLeft<Rule>(left0, previous[x], previous[x - 1], d0[x] + previous[x],
                                        d0[x]);
        left1 = unkeptFromTheLeft<Rule>(left1, above1, above2, d1[x - 1] + above1, d1[x - 1]);
        row0[x] = static_cast<uint16_t>(left0);
        row1[x - 1] = static_cast<uint16_t>(left1);
        spill |= static_cast<uint32_t>(left0) | static_cast<uint32_t>(left1);
        above2 = above1;
    }
    left1 = unkeptFromTheLeft<Rule>(left1, left0, above2, d1[width - 1] + left0, d1[width - 1]);
    row1[width - 1] = static_cast<uint16_t>(left1);
    spill |= static_cast<uint32_t>(left1);
    return spill >> 16 == 0;
}

// Two rows of one component, the second below the first, from their
// differences: side by side where the samples are of 14 bits at most (half
// their range, the base, 8192 at most), else one after the other.
template <int Rule>
void reconstructTwoRows(const int16_t *d0, const int16_t *d1, int32_t width, int32_t base,
                        uint16_t *row0, uint16_t *row1, const uint16_t *previous) {
    if (base <= kWidestUnkeptBase &&
        twoRowsFromTheLeft<Rule>(d0, d1, width, row0, row1, previous)) {
        return;
    }
    reconstructRow<Rule>(d0, width, base, row0, previous);
    reconstructRow<Rule>(d1, width, base, row1, row0);
}

using TwoRowReconstructor = void (*)(const int16_t *, const int16_t *, int32_t, int32_t, uint16_t *,
                                     uint16_t *, const uint16_t *);

// The two-row reconstruction of the scan's rows, where it pays: rows of one
// component, predictors 6 and 7, whose chain from the left is the longest.
TwoRowReconstructor twoRowReconstructorFor(const DecoderContext &ctx) {
    if (ctx.layout != RowLayout::Single) return nullptr;
    switch (ctx.info.PSV) {
        case 6:
            return reconstructTwoRows<6>;
        case 7:
            return reconstructTwoRows<7>;
        default:
            return nullptr;
    }
}

// A row of groups laid out as `Shape` says, from its differences, as the
// row loop of that layout reconstructs it: a lead row (no row above) from
// the base in its first group and from the left after it. Each place's
// left neighbour stays in a register from group to group.
template <int Rule, class Shape, bool Lead>
ZIRCONV_HOT void reconstructGroups(const int16_t *differences, int32_t samples, int32_t base,
                                   uint16_t *current, const uint16_t *previous) {
    constexpr int G = Shape::kPlaces;
    constexpr auto places = std::make_integer_sequence<int, G>{};
    int32_t left[G];
    forEachPlace(
        [&](auto place) ZIRCONV_HOT_LAMBDA {
            constexpr int k = decltype(place)::value;
            int32_t predicted;
            if constexpr (!Shape::firstGroupFromLeft(k)) {
                predicted = Lead ? base : previous[k];
            } else if constexpr (Lead) {
                predicted = left[Shape::leftOf(k)];
            } else {
                predicted = predict<Rule>(left[Shape::leftOf(k)], previous[k],
                                          previous[k - Shape::aboveLeftBack(k)]);
            }
            left[k] = reconstruct(predicted, differences[k]);
            current[k] = static_cast<uint16_t>(left[k]);
        },
        places);
    for (int32_t i = G; i < samples; i += G) {
        forEachPlace(
            [&](auto place) ZIRCONV_HOT_LAMBDA {
                constexpr int k = decltype(place)::value;
                int32_t predicted;
                if constexpr (Lead) {
                    predicted = left[Shape::leftOf(k)];
                } else {
                    const uint16_t *above = previous + i;
                    predicted = predict<Rule>(left[Shape::leftOf(k)], above[k],
                                              above[k - Shape::aboveLeftBack(k)]);
                }
                left[k] = reconstruct(predicted, differences[i + k]);
                current[i + k] = static_cast<uint16_t>(left[k]);
            },
            places);
    }
}

// An interleaved row of G components below another, predictors 4 to 7, as
// rowFromTheLeft takes a row of one component: each component's chain from
// its sample one column before, G samples back; with predictors 4 and 6,
// current[] holds each difference plus the sample above (addAbove); the
// samples not kept to 16 bits, and the row to be taken again where any left
// 0..65535 (a bit above the low 16 in what comes back).
template <int Rule, int G>
ZIRCONV_HOT uint32_t columnsFromTheLeft(const int16_t *differences, int32_t samples,
                                        uint16_t *current, const uint16_t *previous) {
    uint32_t spill = 0;
    int32_t left[G];
    for (int k = 0; k < G; ++k) {
        // The first column from above.
        if constexpr (Rule == 4 || Rule == 6) {
            left[k] = current[k];
        } else {
            left[k] = reconstruct(previous[k], differences[k]);
            current[k] = static_cast<uint16_t>(left[k]);
        }
    }
    for (int32_t x = G; x < samples; x += G) {
        forEachPlace(
            [&](auto place) ZIRCONV_HOT_LAMBDA {
                constexpr int k = decltype(place)::value;
                const int32_t value =
                    unkeptFromTheLeft<Rule>(left[k], previous[x + k], previous[x + k - G],
                                            current[x + k], differences[x + k]);
                spill |= static_cast<uint32_t>(value);
                left[k] = value;
                current[x + k] = static_cast<uint16_t>(value);
            },
            std::make_integer_sequence<int, G>{});
    }
    return spill;
}

template <class Shape>
constexpr bool kInterleaved = std::is_same_v<Shape, InterleavedShape<Shape::kPlaces>>;

template <int Rule, class Shape>
void reconstructGroupedRow(const int16_t *differences, int32_t samples, int32_t base,
                           uint16_t *current, const uint16_t *previous) {
    // Interleaved rows predicted from the left throughout (the first group
    // from above, or the first row's from the base): each component's
    // running sum, in vectors.
    if constexpr (Rule == 1 && kInterleaved<Shape>) {
        int32_t starts[Shape::kPlaces];
        for (int k = 0; k < Shape::kPlaces; ++k) {
            starts[k] = previous == nullptr ? base : previous[k];
        }
        interleavedRunningSum(differences, samples, Shape::kPlaces, starts, current);
        return;
    }
    if (previous == nullptr) {
        reconstructGroups<Rule, Shape, true>(differences, samples, base, current, previous);
        return;
    }
    // Interleaved rows predicted from the left and above: the sample above
    // taken for the whole row first with predictors 4 and 6, and samples of
    // 14 bits at most not kept to 16 bits as they go (see rowFromTheLeft).
    if constexpr (Rule >= 4 && kInterleaved<Shape>) {
        if (base <= kWidestUnkeptBase) {
            if constexpr (Rule == 4 || Rule == 6) addAbove(differences, previous, current, samples);
            if (columnsFromTheLeft<Rule, Shape::kPlaces>(differences, samples, current, previous) >>
                    16 ==
                0) {
                return;
            }
        }
    }
    reconstructGroups<Rule, Shape, false>(differences, samples, base, current, previous);
}

using RowReconstructor = void (*)(const int16_t *, int32_t, int32_t, uint16_t *, const uint16_t *);

// Rows of groups shaped as Shape<components> says.
template <int Rule, template <int> class Shape>
RowReconstructor groupedReconstructorOf(int32_t components) {
    switch (components) {
        case 2:
            return reconstructGroupedRow<Rule, Shape<2>>;
        case 3:
            return reconstructGroupedRow<Rule, Shape<3>>;
        default:  // 4: a scan has 1 to 4 components
            return reconstructGroupedRow<Rule, Shape<4>>;
    }
}

template <int Rule>
RowReconstructor reconstructorOfRule(RowLayout layout, int32_t components) {
    switch (layout) {
        case RowLayout::Interleaved:
            return groupedReconstructorOf<Rule, InterleavedShape>(components);
        case RowLayout::TwoSample:
            return groupedReconstructorOf<Rule, TwoSampleShape>(components);
        case RowLayout::Single:
            break;
    }
    return reconstructRow<Rule>;
}

// The reconstruction of the scan's rows: its predictor, layout and
// components.
RowReconstructor reconstructorFor(const DecoderContext &ctx) {
    const RowLayout layout = ctx.layout;
    const int32_t components = ctx.info.scanComponentCount;
    switch (ctx.info.PSV) {
        case 0:
            return reconstructorOfRule<0>(layout, components);
        case 1:
            return reconstructorOfRule<1>(layout, components);
        case 2:
            return reconstructorOfRule<2>(layout, components);
        case 3:
            return reconstructorOfRule<3>(layout, components);
        case 4:
            return reconstructorOfRule<4>(layout, components);
        case 5:
            return reconstructorOfRule<5>(layout, components);
        case 6:
            return reconstructorOfRule<6>(layout, components);
        default:  // 7: twoChainsSuit takes the defined predictors only
            return reconstructorOfRule<7>(layout, components);
    }
}

// The differences of one of the scan's rows: a sample per column of one
// component, or every place of every group.
int32_t rowSamplesOf(const DecoderContext &ctx) {
    switch (ctx.layout) {
        case RowLayout::Interleaved:
            return ctx.scanWidth * ctx.info.scanComponentCount;
        case RowLayout::TwoSample:
            return (ctx.scanWidth + 1) / 2 * (ctx.info.scanComponentCount + 1);
        case RowLayout::Single:
            break;
    }
    return ctx.info.width;
}

// A true boundary between samples: the differences before it, and its place
// in the raw data (the byte, from the start of the scan's data, and the bits
// of that byte before it).
struct Checkpoint {
    int64_t count = 0;
    size_t rawByte = 0;
    uint32_t bit = 0;
};

// A band of the scan's data after the first, decoded on a thread of its own
// (see decodeScanInTwoChains). It starts at a guessed bit: the band before
// it meets one of the boundaries it records of its first samples, and from
// there on its differences are the true ones.
struct Band {
    size_t rawStart = 0;          // its first byte, from the start of the scan's data
    size_t previousRawStart = 0;  // the band before's
    // Destuffed bits from the band before's start to this one's.
    uint64_t bitsAfterPrevious = 0;
    // The positions, in its own destuffed data, before each of its first
    // samples. Written before `ready` is set, never after.
    std::vector<uint64_t> recorded;
    std::atomic<bool> ready{false};
    // The band before gave up meeting it (or failed): its work is not wanted.
    std::atomic<bool> cancelled{false};

    // The rest is read once every band has ended.
    // Its differences, the first `kept` of room for the most it may keep.
    platform::ScratchArray<int16_t> differences;
    size_t kept = 0;
    std::vector<Checkpoint> checkpoints;  // where its rounds ended
    // Where it met the band after it: its differences before that boundary,
    // and that band's record of it.
    int64_t metAt = -1;
    int64_t nextIndex = -1;
    Checkpoint meetPoint;
};

// A band's chain met a code no table has, or its memory ran out: it stops,
// keeping what it has.
struct BandStopped {};

// Bytes of 0xFF 0x00 (one stuffed byte each) in raw[from, to).
size_t stuffedBytesIn(const uint8_t *raw, size_t from, size_t to) {
    size_t count = 0;
    while (from < to) {
        const void *ff = std::memchr(raw + from, 0xFF, to - from);
        if (ff == nullptr) break;
        from = static_cast<size_t>(static_cast<const uint8_t *>(ff) - raw) + 1;
        if (from < to && raw[from] == 0) {
            ++count;
            ++from;
        }
    }
    return count;
}

class TwoChainDecode {
public:
    // The decode of the scan, from its start; `progress` may be null.
    TwoChainDecode(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress)
        : TwoChainDecode(ctx, tables, progress, nullptr,
                         int64_t{rowSamplesOf(ctx)} * ctx.info.height) {}
    // A band after the first: its differences, at most `most` of them, go
    // to `band`.
    TwoChainDecode(DecoderContext &ctx, const ScanTables &tables, Band &band, int64_t most)
        : TwoChainDecode(ctx, tables, nullptr, &band, most) {}

    // The band after this one's start, which this one tries to meet.
    void meetBand(Band *next) { next_ = next; }

    // Whether the rows of the bands after the first are rebuilt on two
    // threads once they end (see deliverTaken), or on one.
    static bool rowsTakenOnTwoThreads(const DecoderContext &ctx) {
        return ctx.info.PSV == 1 && ctx.target.kind == OutputKind::FullSamples;
    }

    void run() {
        decodeRounds();
        finish();
    }

    // The first band's part on the threads: rounds until it meets the next
    // band, or to the end of the data when it does not.
    void decodeBand() { decodeRounds(); }

    // A band after the first: records its first samples, then decodes
    // rounds until it meets the next band, its data ends or it fails.
    void runBand() {
        Band &own = *own_;
        try {
            try {
                if (!own.cancelled.load(std::memory_order_relaxed)) {
                    own.differences = platform::ScratchArray<int16_t>(static_cast<size_t>(total_));
                    recordFirstSamples();
                }
            } catch (...) {
                own.ready.store(true, std::memory_order_release);
                throw;
            }
            own.ready.store(true, std::memory_order_release);
            decodeRounds();
        } catch (const BandStopped &) {
        } catch (const std::bad_alloc &) {
        }
        if (next_ != nullptr) giveUpNext();
        own.metAt = metAt_;
        own.nextIndex = nextIndex_;
        own.meetPoint = meetPoint_;
    }

    // The first band, once every band has ended: takes the differences of
    // the bands it met, one after the other, and goes on from the last
    // true boundary among them; then decodes the rest.
    void takeOverBands(const std::vector<std::unique_ptr<Band>> &bands) {
        if (metAt_ >= 0) {
            int64_t from = nextIndex_;
            Checkpoint resume = meetPoint_;
            resume.count = from;
            for (size_t k = 0;; ++k) {
                Band &band = *bands[k];
                const int64_t room = total_ - decoded_;
                const int64_t have = static_cast<int64_t>(band.kept);
                if (k + 1 < bands.size() && band.metAt >= from && band.metAt <= have &&
                    band.metAt - from <= room) {
                    deliverTaken(band.differences.data() + from, band.metAt - from);
                    from = band.nextIndex;
                    resume = band.meetPoint;
                    resume.count = from;
                    continue;
                }
                for (const Checkpoint &point : band.checkpoints) {
                    if (point.count > resume.count && point.count <= have &&
                        point.count - from <= room) {
                        resume = point;
                    }
                }
                deliverTaken(band.differences.data() + from, resume.count - from);
                reseat(resume);
                break;
            }
        }
        next_ = nullptr;
        run();
    }

    // Stops the bands after this one from doing work nobody will take.
    void giveUpNext() {
        next_->cancelled.store(true, std::memory_order_relaxed);
        next_ = nullptr;
    }

private:
    TwoChainDecode(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress,
                   Band *own, int64_t total)
        : ctx_(ctx),
          tables_(tables),
          places_(ctx, tables),
          raw_(ctx.input + ctx.inputPos),
          rawSize_(static_cast<size_t>(ctx.inputEnd - ctx.inputPos)),
          bandRaw_(own != nullptr ? own->rawStart : 0),
          input_(own != nullptr || inputInPlace(ctx)
                     ? RawInput(raw_ + bandRaw_, rawSize_ - bandRaw_)
                     : RawInput::fromStream(ctx)),
          data_(input_, 0),
          scanRawStart_(ctx.inputPos),
          width_(rowSamplesOf(ctx)),
          total_(total),
          base_(leadRowBase(ctx.info)),
          reconstructRow_(reconstructorFor(ctx)),
          reconstructTwoRows_(own != nullptr ? nullptr : twoRowReconstructorFor(ctx)),
          progress_(progress),
          own_(own),
          // A's half of a round (a sample takes a bit at least) and its walk
          // into B's, or a half decoded alone, or the rest of a row. A round
          // that fills it ends there; the next goes on from where it ended.
          // Left unset: a round mostly fills a small part of it, and
          // untouched pages cost nothing. A's and B's rows are one block:
          // glibc keeps up to twice the largest block it has had to map
          // unused at its heap's top, and one block this size keeps the
          // whole call's memory mapped for the next call.
          rowsASize_(std::max<size_t>(kHalfRoundBytes * 8 + kMostSamplesToMeet + kWalkBlockA,
                                      static_cast<size_t>(rowSamplesOf(ctx))) +
                     64),
          rows_(rowsASize_ + kRowsBSize + kRowsCSize),
          previous_(ctx.mcuROW1.get()),
          current_(ctx.mcuROW2.get()),
          partial_(own != nullptr ? 0 : static_cast<size_t>(rowSamplesOf(ctx))) {
        // The windows on the data are sized once, so that their memory is
        // the same throughout the decode: twice what a round keeps from its
        // start (its data and the rest of its row), so that a window moves
        // on about once a round, and moves only the little read past the
        // round before.
        data_.keepRoomFor(2 * roundBytes());
        input_.keepRoomFor(2 * roundBytes());
    }

    // Where the chain that walks beside another's boundaries stops taking
    // samples beside them: half the read margin past the round's end
    // (`end`, a bit position), past the last boundary the other can have
    // (its careful path ends a run or so past the end), and well inside
    // the data the round was given, whose every byte is the scan's.
    static uint64_t walkEndByte(uint64_t end) { return end / 8 + kReadMarginBytes / 2; }

    // The destuffed bytes a round may read from its start.
    uint64_t roundBytes() const {
        return 2 * kHalfRoundBytes + static_cast<uint64_t>(width_) * 4 + 2 * kReadMarginBytes;
    }

    // Rounds, while the data surely goes on past a round and the rest of
    // its row: there no chain can meet the data's end. Stops early where
    // this band meets the next, and where B has not paid twice over: the
    // one-chain decoder, which predicts as it goes, then decodes the rest
    // faster than rounds of A alone and a pass to rebuild the rows (bands,
    // which must reach the next, go on).
    void decodeRounds() {
        int alone = 0;
        int missesInARow = 0;
        int stretchesAlone = 0;
        for (;;) {
            const uint64_t start = a_.position() / 8;
            const uint64_t needed = start + roundBytes();
            data_.reach(start, needed);
            if (data_.end() < needed || total_ - decoded_ < 2 * kRunSamples) break;
            if (own_ != nullptr && own_->cancelled.load(std::memory_order_relaxed)) break;
            if (next_ != nullptr && nextIsNear()) {
                if (meetNext()) return;
                continue;
            }
            if (alone > 0) {
                --alone;
                roundAlone(a_.position() + 2 * kHalfRoundBytes * 8);
            } else if (!roundInTwoChains()) {
                if (++missesInARow == kMissesBeforeRoundsAlone) {
                    alone = kRoundsAloneAfterMisses;
                    missesInARow = 0;
                    if (++stretchesAlone == kStretchesAloneBeforeOneChain && own_ == nullptr &&
                        next_ == nullptr) {
                        break;
                    }
                }
            } else {
                missesInARow = 0;
            }
            if (own_ != nullptr) {
                // A band that reached the most it keeps ends with its last
                // true boundary.
                if (beyondLastTaken_) break;
                own_->checkpoints.push_back(here());
            }
        }
    }

    // The rest of the current row, then the usual decoder from the next.
    void finish() {
        const int64_t rowEnd = (decoded_ + width_ - 1) / width_ * width_;
        int16_t *out = rowsA();
        int64_t count = 0;
        while (decoded_ + count < rowEnd) {
            refill(data_, a_);
            out[count] = static_cast<int16_t>(nextAt(a_, phaseOf(decoded_ + count)));
            if (a_.failed) fail(count);
            ++count;
        }
        deliver(out, static_cast<size_t>(count));
        decoded_ += count;
        handOver();
    }

    Checkpoint here() const {
        const uint64_t position = a_.position();
        Checkpoint point;
        point.count = decoded_;
        point.rawByte = bandRaw_ + data_.rawOffsetOf(position / 8);
        point.bit = static_cast<uint32_t>(position % 8);
        return point;
    }

    // Goes on from a true boundary elsewhere in the data.
    void reseat(const Checkpoint &point) {
        bandRaw_ = point.rawByte;
        input_ = RawInput(raw_ + bandRaw_, rawSize_ - bandRaw_);
        data_ = CleanData(input_, 0);
        data_.reach(0, 2 * kReadMarginBytes);
        a_ = chainAt(data_, point.bit);
    }

    // The samples a band decodes from its guessed start one at a time,
    // recording the boundary before each, for the band before to meet. A
    // code no table has, met before the band falls into step, says nothing
    // of the data: the band starts again at the next byte, a few times.
    void recordFirstSamples() {
        Band &own = *own_;
        own.bitsAfterPrevious = 8 * (own.rawStart - own.previousRawStart -
                                     stuffedBytesIn(raw_, own.previousRawStart, own.rawStart));
        own.recorded.reserve(kBandBoundaries);
        std::vector<int16_t> out(kBandBoundaries);
        int64_t count = 0;
        uint64_t start = 0;
        for (int starts = 0;; ++starts) {
            data_.reach(0, start / 8 + kBandBoundaries * 4 + 2 * kReadMarginBytes);
            a_ = chainAt(data_, start);
            own.recorded.clear();
            count = 0;
            while (count < kBandBoundaries && count < total_ &&
                   a_.position() / 8 + kReadMarginBytes <= data_.end()) {
                own.recorded.push_back(a_.position());
                refill(data_, a_);
                out[count] = static_cast<int16_t>(nextAt(a_, 0));
                if (a_.failed) break;
                ++count;
            }
            if (!a_.failed) break;
            if (starts == kBandStarts) throw BandStopped();
            start = (a_.position() / 8 + 1) * 8;
        }
        deliverCounted(out.data(), count);
    }

    // Whether this band is about to reach the next band's first recorded
    // boundary. A next band whose records are not there by the time this
    // one reaches its first byte is given up (its thread never started, or
    // started late).
    bool nextIsNear() {
        Band &next = *next_;
        const uint64_t position = a_.position();
        if (!next.ready.load(std::memory_order_acquire)) {
            if (position / 8 + 2 * kHalfRoundBytes >= next.rawStart - bandRaw_) giveUpNext();
            return false;
        }
        if (next.recorded.empty()) {
            giveUpNext();
            return false;
        }
        return position + 2 * kHalfRoundBytes * 8 >= next.recorded.front() + next.bitsAfterPrevious;
    }

    // Chain A up to the next band's first recorded boundary, then a sample
    // at a time until it stands on one of them: true, with this band's part
    // ending there; false when it passes them all (the next band is given
    // up, and this one goes on).
    bool meetNext() {
        Band &next = *next_;
        const uint64_t shift = next.bitsAfterPrevious;
        const std::vector<uint64_t> &recorded = next.recorded;
        roundAlone(recorded.front() + shift);
        int16_t *out = rowsA();
        const int64_t most = std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_));
        int64_t count = 0;
        size_t j = 0;
        bool met = false;
        for (;;) {
            const uint64_t at = a_.position();
            while (j < recorded.size() && recorded[j] + shift < at) ++j;
            if (j == recorded.size()) break;
            if (recorded[j] + shift == at) {
                met = true;
                break;
            }
            data_.reach(at / 8, at / 8 + 4 * kReadMarginBytes);
            if (count == most || at / 8 + 2 * kReadMarginBytes > data_.end()) break;
            refill(data_, a_);
            out[count] = static_cast<int16_t>(nextAt(a_, 0));
            if (a_.failed) failAt(a_, count);
            ++count;
        }
        deliverCounted(out, count);
        if (!met) {
            giveUpNext();
            return false;
        }
        metAt_ = decoded_;
        nextIndex_ = static_cast<int64_t>(j);
        meetPoint_ = here();
        next_ = nullptr;
        return true;
    }

    // The place in its group of the scan's sample `index`, or of a chain's
    // sample of that index from its start.
    int phaseOf(int64_t index) const {
        return places_.places == 1 ? 0 : static_cast<int>(index % places_.places);
    }

    // The next difference of a chain whose next sample has that phase (or
    // any phase below PlaceTables::kEntries that is its phase modulo the
    // places).
    ZIRCONV_HOT int32_t nextAt(Chain &chain, int phase, int inRun = 0) {
        return nextOf(data_, chain, places_.lookup[phase], *places_.table[phase], inRun);
    }

    // kRunSamples differences of a chain into out[count...], after one
    // refill check; out[0] has phase `phaseOfOut`. A chain that fails stops
    // counting at the sample that failed.
    ZIRCONV_HOT void run(Chain &chain, int16_t *out, int64_t &count, int64_t phaseOfOut) {
        refill(data_, chain);
        int16_t *to = out + count;
        const int phase = phaseOf(phaseOfOut + count);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            to[k] = static_cast<int16_t>(nextAt(chain, phase + k, k));
        }
        if (__builtin_expect(chain.failed, 0)) {
            count += chain.failedAt;
        } else {
            count += kRunSamples;
        }
    }

    // kRunSamples look-ups in the two-sample table, each giving one or two
    // differences, after one refill check; as `run` otherwise.
    ZIRCONV_HOT void runOfPairs(Chain &chain, int16_t *out, int64_t &count) {
        refill(data_, chain);
        int16_t *to = out + count;
        int peekShift = 64 - kDifferenceLookupBits;
        asm("" : "+r"(peekShift));
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            const uint64_t pair = tables_.pairs[chain.buffer >> peekShift];
            if (__builtin_expect(pairSamples(pair) == 0, 0)) {
                *to = static_cast<int16_t>(nextAt(chain, 0));
                if (chain.failed) break;
                ++to;
                continue;
            }
            chain.buffer <<= pairBits(pair);
            chain.count -= pairBits(pair);
            to[0] = static_cast<int16_t>(pairFirst(pair));
            to[1] = static_cast<int16_t>(pairSecond(pair));
            to += pairSamples(pair);
        }
        count = to - out;
    }

    // Chain A alone up to `end` (a bit position), or the scan's last sample.
    void roundAlone(uint64_t end) {
        int16_t *out = rowsA();
        int64_t count = 0;
        const int64_t most =
            std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_)) - kRunSamples;
        Chain a = a_;
        aloneUpTo(a, out, count, most, end);
        a_ = a;
        deliver(out, static_cast<size_t>(count));
        decoded_ += count;
    }

    // Chain A's samples into out[count...] (out[0] the round's first, of
    // index decoded_) until it stands at or past `end` (a bit position) or
    // holds more than `most`: the tight loop as far as it goes, and the
    // careful path for the sample it stops at.
    void aloneUpTo(Chain &a, int16_t *out, int64_t &count, int64_t most, uint64_t end) {
        Chain unused;
        int16_t *unusedOut = nullptr;
        while (a.position() < end && count <= most) {
            int16_t *to = out + count;
            chainAlone_(data_.origin(), data_.origin(), tables_.lookup, tables_.offsets,
                        tables_.pairs, &places_, phaseOf(decoded_ + count), 0, a, unused, to,
                        unusedOut, end, 0, out + most - pairRoom_, nullptr);
            count = to - out;
            if (a.position() >= end || count > most) break;
            run(a, out, count, decoded_);
            if (a.failed) failAt(a, count);
        }
    }

    // One block of a walk: B's next boundaries (at most `n`) into
    // boundsB[1...], re-decoded from where it stands, and beside each a
    // sample of the walking chain A (its differences to out[0...], at most
    // `most`, its boundaries into boundsA[1...]), then A alone as far as
    // B's last boundary. The two chains cover about the same bits, and side
    // by side each waits for its own look-ups only; from a boundary they
    // share on they share every later one, so A's going a little past B's
    // last boundary misses none. With `lookupB`, B reads with it. False
    // where A met a code no table has (at its sample state.na).
    bool walkBlock(WalkState &state, const uint32_t *lookupB, int16_t *out, uint64_t *boundsA,
                   uint64_t *boundsB, int64_t most, int64_t n) {
        Chain &b = *state.b;
        refill(data_, b);
        refill(data_, *state.a);
        for (;;) {
            const WalkStop stop =
                walk_(data_.origin(), places_, lookupB, state, out, boundsA, boundsB, most, n);
            if (stop == WalkStop::Limits) break;
            if (stop == WalkStop::B) {
                const int place = lookupB != nullptr ? 0 : state.placeB;
                refill(data_, b);
                nextOf(data_, b, lookupB != nullptr ? lookupB : places_.lookup[place],
                       *places_.table[place]);
                if (b.failed) break;
                boundsB[++state.nb] = b.position();
                state.placeB = places_.wrap[state.placeB + 1];
                if (state.nb >= n) break;
                if (!state.aGoesOn(most)) continue;
            }
            if (!walkerSample(state, out, boundsA)) return false;
        }
        while (boundsA[state.na] < boundsB[state.nb] && state.na < most) {
            if (!walkerSample(state, out, boundsA)) return false;
        }
        return true;
    }

    // The walking chain's next sample by the careful path; false where it
    // met a code no table has.
    bool walkerSample(WalkState &state, int16_t *out, uint64_t *boundsA) {
        Chain &a = *state.a;
        refill(data_, a);
        out[state.na] = static_cast<int16_t>(
            nextOf(data_, a, places_.lookup[state.placeA], *places_.table[state.placeA]));
        if (a.failed) return false;
        boundsA[++state.na] = a.position();
        state.placeA = places_.wrap[state.placeA + 1];
        return true;
    }

    struct Shared {
        bool met = false;
        int64_t i = 0, j = 0;  // the boundary in each list
    };

    // The first boundary two rising lists a[0..na], b[0..nb] share where
    // both chains stand before samples of the same place (their first at
    // places phaseA and phaseB), or with `anyPlace` any they share (every
    // sample of both reads alike whatever its place); `outOfPlace` counts
    // the boundaries in a row shared in the wrong place. With `anyPlace`,
    // two chains that share a boundary share every later one: unless b's
    // last is one of a's, they share none at all, and the lists need no
    // merge (whose every step waits for a load).
    Shared firstShared(const uint64_t *a, int64_t na, const uint64_t *b, int64_t nb, int64_t phaseA,
                       int64_t phaseB, bool anyPlace, int64_t &outOfPlace) const {
        Shared shared;
        if (anyPlace && a[na] >= b[nb] && !std::binary_search(a, a + na + 1, b[nb])) {
            return shared;
        }
        int64_t i = 0, j = 0;
        while (i <= na && j <= nb) {
            const uint64_t x = a[i], y = b[j];
            if (x == y) {
                if (anyPlace || phaseOf(phaseA + i) == phaseOf(phaseB + j)) {
                    shared.met = true;
                    shared.i = i;
                    shared.j = j;
                    return shared;
                }
                ++outOfPlace;
                ++i;
                ++j;
                continue;
            }
            outOfPlace = 0;
            i += x < y;
            j += y < x;
        }
        return shared;
    }

    // A chain started at a guessed bit, with its output and where it stops:
    // B of a round, or C of a round in three chains.
    struct Guess {
        Chain chain;
        int16_t *out;
        int64_t count;
        int64_t most;
        uint64_t stop;
        // Where its current stretch of unbroken decoding began, and its
        // first sample (see roundInTwoChains).
        uint64_t stretchStart;
        int64_t stretchFirst;

        bool going() const { return !chain.failed && chain.position() < stop && count <= most; }
    };

    // One careful run of a guessed chain; a code no table has starts it
    // again at the next byte, before its stop (else it stays failed).
    void guessedRun(Guess &g) {
        runB(g.chain, g.out, g.count);
        const uint64_t again = (g.chain.position() / 8 + 1) * 8;
        if (g.chain.failed && again < g.stop) {
            g.chain = chainAt(data_, again);
            g.stretchStart = again;
            g.stretchFirst = g.count;
        }
    }

    // A guessed chain alone until it stops: the tight loop as far as it
    // goes, the careful path for the sample it stops at.
    void guessedUpTo(Guess &g) {
        Chain unused;
        int16_t *unusedOut = nullptr;
        while (g.going()) {
            int16_t *to = g.out + g.count;
            chainAlone_(data_.origin(), data_.origin(), tables_.lookup, tables_.offsets,
                        tables_.pairs, &places_, phaseOf(g.count), 0, g.chain, unused, to,
                        unusedOut, g.stop, 0, g.out + g.most - pairRoom_, nullptr);
            g.count = to - g.out;
            if (!g.going()) break;
            guessedRun(g);
        }
    }

    // A round's first part: A up to B's start, B up to its stop; in three
    // chains (`c` not null) B up to C's start, C up to the round's end.
    // While all go on, the loop of all; once one has stopped, the loop of
    // two for A and the other, then A alone. Neither passes where it stops:
    // the reads stay inside the data the round was given.
    void chainsUpToB(Chain &a, int16_t *outA, int64_t &countA, int64_t mostA, uint64_t startB,
                     Guess &b, Guess *c) {
        const uint8_t *origin = data_.origin();
        for (;;) {
            // The tight loop takes the chains as far as it can while none
            // meets a sample the look-up does not decode; such a sample is
            // taken below, by the careful path.
            int16_t *toA = outA + countA;
            const int phaseA = phaseOf(decoded_ + countA);
            if (c != nullptr && b.going() && c->going()) {
                int16_t *toB = b.out + b.count;
                int16_t *toC = c->out + c->count;
                threeChainsLoop_(origin, tables_.lookup, tables_.offsets, a, b.chain, c->chain, toA,
                                 toB, toC, startB, b.stop, c->stop, outA + mostA - pairRoom_,
                                 b.out + b.most - pairRoom_, c->out + c->most - pairRoom_);
                b.count = toB - b.out;
                c->count = toC - c->out;
            } else if (b.going() || (c != nullptr && c->going())) {
                Guess &g = b.going() ? b : *c;
                int16_t *toG = g.out + g.count;
                (mergedB_ ? bothChainsMergedB_ : bothChains_)(
                    origin, origin, mergedB_ ? merged_.data() : tables_.lookup,
                    mergedB_ ? mergedOffsets_.data() : tables_.offsets, tables_.pairs, &places_,
                    phaseA, phaseOf(g.count), a, g.chain, toA, toG, startB, g.stop,
                    outA + mostA - pairRoom_, g.out + g.most - pairRoom_);
                g.count = toG - g.out;
            } else {
                Chain unused;
                int16_t *unusedOut = nullptr;
                chainAlone_(origin, origin, tables_.lookup, tables_.offsets, tables_.pairs,
                            &places_, phaseA, 0, a, unused, toA, unusedOut, startB, 0,
                            outA + mostA - pairRoom_, nullptr);
            }
            countA = toA - outA;
            if (a.position() >= startB || countA > mostA) break;
            run(a, outA, countA, decoded_);
            if (a.failed) failAt(a, countA);
            if (b.going()) guessedRun(b);
            if (c != nullptr && c->going()) guessedRun(*c);
        }
    }

    // B, on from where it stopped, beside C's boundaries from the start of
    // C's last stretch, as A walks beside B's (one table: the first
    // boundary they share is where they meet). B's samples on the way go
    // on in its output. True where they met: C's samples from `walkedC` on
    // are B's next ones.
    bool joinGuesses(Guess &b, const Guess &c, int64_t &walkedC) {
        if (c.stretchStart > b.chain.position()) {
            const uint64_t stop = b.stop;
            b.stop = c.stretchStart;
            guessedUpTo(b);
            b.stop = stop;
        }
        Chain &chain = b.chain;
        if (chain.failed) return false;
        Chain walk = chainAt(data_, c.stretchStart);
        int64_t walked = c.stretchFirst;
        const int64_t walkEnd = std::min<int64_t>(c.count, c.stretchFirst + kMostSamplesToMeet);
        uint64_t boundariesC[kWalkBlock + 1];
        uint64_t boundariesB[kWalkBlockA + 1];
        while (walked < walkEnd) {
            const int64_t n = std::min<int64_t>(kWalkBlock, walkEnd - walked);
            const int64_t mostWalk = std::min<int64_t>(kWalkBlockA, b.most + 1 - b.count);
            if (mostWalk <= 0) return false;
            boundariesC[0] = walk.position();
            boundariesB[0] = chain.position();
            WalkState state{&chain, &walk, 0, 0, 0, 0, walkEndByte(b.stop)};
            const bool going =
                walkBlock(state, nullptr, b.out + b.count, boundariesB, boundariesC, mostWalk, n);
            const int64_t nc = state.nb, nb = state.na;
            if (!going) {
                b.count += nb;
                return false;
            }
            const uint64_t reach = boundariesC[nc];
            int64_t outOfPlace = 0;
            const Shared shared =
                firstShared(boundariesB, nb, boundariesC, nc, 0, 0, true, outOfPlace);
            if (shared.met) {
                b.count += shared.i;
                walkedC = walked + shared.j;
                return true;
            }
            b.count += nb;
            walked += nc;
            if (walk.failed || boundariesB[nb] < reach) return false;
        }
        return false;
    }

    // The first part of a round in three chains, then B and C joined into
    // one: on return `b` has B's samples and, where B met C, C's after
    // them, as one chain from B's start to the round's end.
    void roundStartInThreeChains(Chain &a, int16_t *outA, int64_t &countA, int64_t mostA,
                                 uint64_t startB, uint64_t end, Chain &b, int16_t *outB,
                                 int64_t &countB, int64_t &mostB, uint64_t &stretchStart,
                                 int64_t &stretchFirst) {
        const uint64_t startC = startB + kThirdRoundBytes * 8;
        Guess gb{b, outB, 0, mostB, startC, startB, 0};
        Guess gc{chainAt(data_, startC),
                 outB + kRowsBSize,
                 0,
                 static_cast<int64_t>(kRowsCSize) - kRunSamples,
                 end,
                 startC,
                 0};
        chainsUpToB(a, outA, countA, mostA, startB, gb, &gc);
        guessedUpTo(gb);
        guessedUpTo(gc);
        // From here B's rows run on into C's.
        gb.most = static_cast<int64_t>(kRowsBSize + kRowsCSize) - kRunSamples;
        gb.stop = end;
        int64_t walkedC = 0;
        if (!gb.chain.failed && joinGuesses(gb, gc, walkedC)) {
            const int64_t fromC = gc.count - walkedC;
            std::memmove(gb.out + gb.count, gc.out + walkedC,
                         static_cast<size_t>(fromC) * sizeof *gb.out);
            gb.count += fromC;
            gb.chain = gc.chain;
        } else {
            guessedUpTo(gb);
        }
        b = gb.chain;
        countB = gb.count;
        mostB = gb.most;
        stretchStart = gb.stretchStart;
        stretchFirst = gb.stretchFirst;
    }

    // A round in two chains (or three, see roundStartInThreeChains); false
    // when they did not meet (A then decoded the round alone).
    bool roundInTwoChains() {
        Chain a = a_;
        const uint64_t startA = a.position();
        const uint64_t startB =
            (startA / 8 + (threeChains_ ? kThirdRoundBytes : kHalfRoundBytes)) * 8;
        const uint64_t endB = (startA / 8 + 2 * kHalfRoundBytes) * 8;
        Chain b = chainAt(data_, startB);
        int16_t *outA = rowsA();
        int16_t *outB = rowsB();
        // Room for a run more than either chain can decode in a round (a
        // sample takes a bit at least).
        const int64_t mostA =
            std::min<int64_t>(total_ - decoded_, static_cast<int64_t>(rowsASize_)) - kRunSamples;
        int64_t mostB = static_cast<int64_t>(kRowsBSize) - kRunSamples;
        int64_t countA = 0, countB = 0;
        // Where B's current stretch of unbroken decoding began, and its
        // first sample. A code no table has, met before B falls into step
        // with the true boundaries, says nothing of the data: B starts
        // again at the next byte.
        uint64_t stretchStart = startB;
        int64_t stretchFirst = 0;
        if (threeChains_) {
            roundStartInThreeChains(a, outA, countA, mostA, startB, endB, b, outB, countB, mostB,
                                    stretchStart, stretchFirst);
        } else {
            Guess guessB{b, outB, 0, mostB, endB, startB, 0};
            chainsUpToB(a, outA, countA, mostA, startB, guessB, nullptr);
            b = guessB.chain;
            countB = guessB.count;
            stretchStart = guessB.stretchStart;
            stretchFirst = guessB.stretchFirst;
        }
        // B's boundaries from the start of its last stretch, walked again
        // beside A's: where they stand on the same bit, both decode alike
        // from there on. A's samples on the way are true ones. B's first few
        // dozen samples usually reach that point; where the codes hardly
        // vary in length they may never. A block at a time: B's next
        // boundaries with A's samples beside them (walkBlock), then the
        // first they share (firstShared).
        // Where B started again further on, A first goes there in the tight
        // loop: the walk takes only a few blocks of A's samples, and from
        // so far behind would never reach B's boundaries.
        if (stretchStart > a.position()) aloneUpTo(a, outA, countA, mostA, stretchStart);
        Chain walk = chainAt(data_, stretchStart);
        int64_t walked = stretchFirst;
        const int64_t walkEnd = std::min<int64_t>(countB, stretchFirst + kMostSamplesToMeet);
        bool met = false;
        uint64_t boundariesB[kWalkBlock + 1];
        uint64_t boundariesA[kWalkBlockA + 1];
        // Boundaries in a row at which B keeps step with A in the wrong
        // place.
        int64_t outOfPlace = 0;
        while (walked < walkEnd && outOfPlace <= kMostOutOfPlace) {
            const int64_t n = std::min<int64_t>(kWalkBlock, walkEnd - walked);
            boundariesB[0] = walk.position();
            boundariesA[0] = a.position();
            const int64_t mostWalkA = std::min<int64_t>(kWalkBlockA, mostA + 1 - countA);
            // A's rows are full: it can walk no further.
            if (mostWalkA <= 0) break;
            WalkState state{&a, &walk, phaseOf(decoded_ + countA), phaseOf(walked),
                            0,  0,     walkEndByte(endB)};
            if (!walkBlock(state, mergedB_ ? merged_.data() : nullptr, outA + countA, boundariesA,
                           boundariesB, mostWalkA, n)) {
                failAt(a, countA + state.na);
            }
            const int64_t nb = state.nb, na = state.na;
            const uint64_t reach = boundariesB[nb];
            // With a table per place, the two must also stand before
            // samples of the same place: B may have guessed its first
            // sample's place wrong and still keep step with A's codes.
            const Shared shared =
                firstShared(boundariesA, na, boundariesB, nb, phaseOf(decoded_ + countA),
                            phaseOf(walked), places_.places == 1 || mergedB_, outOfPlace);
            met = shared.met;
            if (met) {
                // A's samples past the boundary they share are B's too.
                countA += shared.i;
                walked += shared.j;
                a = chainAt(data_, boundariesA[shared.i]);
                break;
            }
            countA += na;
            walked += nb;
            if (walk.failed || boundariesA[na] < reach) break;
        }
        deliver(outA, static_cast<size_t>(countA));
        decoded_ += countA;
        a_ = a;
        if (mergedB_) mergedMisses_ = met ? 0 : mergedMisses_ + 1;
        if (!met) {
            // B kept step with A in the wrong place for a long stretch: the
            // places' tables read most codes alike, and later rounds' B
            // reads with the codes they share (see mergedB_). Where B then
            // misses A twice in a row, the codes they do not share are too
            // common: B goes back to the places' own tables.
            if (mergedMisses_ == kMergedMissesBeforeOwnTables) {
                mergedB_ = false;
                mergedMisses_ = 0;
            } else if (outOfPlace > kMostOutOfPlace && !mergedB_ &&
                       mergedTries_ < kMostMergedTries) {
                takeSharedCodesForB();
            }
            // No boundary in common: A's samples stand, and A finishes the
            // round alone.
            roundAlone(endB);
            return false;
        }
        while (b.position() < endB && countB <= mostB && !b.failed) runB(b, outB, countB);
        const bool stoppedShort = b.failed;
        if (stoppedShort && !mergedB_) {
            // B met A and then found a code no table has: A, on the same
            // path, goes there itself and fails as the one-chain decoder does.
            roundAlone(endB);
            return true;
        }
        // B's samples from the boundary they share; no more than the scan
        // has.
        const int64_t from = walked;
        const int64_t fromB = std::min<int64_t>(countB - from, total_ - decoded_);
        deliver(outB + from, static_cast<size_t>(fromB));
        decoded_ += fromB;
        a_ = b;
        a_.failed = false;
        // Samples past the most this decode takes were left out: the chain
        // stands beyond the last one taken.
        if (fromB < countB - from) beyondLastTaken_ = true;
        // Reading with the shared codes, B stopped before a code they do
        // not share: A goes on from there alone.
        if (stoppedShort) roundAlone(endB);
        return true;
    }

    // B's next kRunSamples differences, as run gives them; with mergedB_,
    // from the codes the places share, stopping (as failed) before a sample
    // they do not decode on its own.
    ZIRCONV_HOT void runB(Chain &b, int16_t *out, int64_t &count) {
        if (!mergedB_) {
            run(b, out, count, 0);
            return;
        }
        refill(data_, b);
        for (int k = 0; k < kRunSamples; ++k) {
            const uint32_t entry = merged_[b.buffer >> (64 - kDifferenceLookupBits)];
            if (lookupTotalBits(entry) == 0) {
                b.failed = true;
                return;
            }
            const uint32_t codeAndExtra = static_cast<uint32_t>(b.buffer >> ((0u - entry) & 63));
            b.buffer <<= entry & 63;
            b.count -= entry;
            out[count++] =
                static_cast<int16_t>(static_cast<int32_t>(codeAndExtra) + lookupOffset(entry));
        }
    }

    // From now on B reads every sample with the codes all places' tables
    // share, and stops before any other (see mergedB_). Not where they
    // share less than seven eighths of the look-up's entries the first
    // place's table decodes on its own.
    void takeSharedCodesForB() {
        merged_.assign(kDifferenceLookupEntries, 0);
        mergedOffsets_.assign(kDifferenceLookupEntries, 0);
        int shared = 0, own = 0;
        for (int index = 0; index < kDifferenceLookupEntries; ++index) {
            const uint32_t entry = places_.lookup[0][index];
            if (lookupTotalBits(entry) == 0) continue;
            ++own;
            bool alike = true;
            for (int place = 1; place < places_.places; ++place) {
                alike = alike && places_.lookup[place][index] == entry;
            }
            if (!alike) continue;
            ++shared;
            merged_[static_cast<size_t>(index)] = entry;
            mergedOffsets_[static_cast<size_t>(index)] = lookupOffset(entry);
        }
        mergedB_ = shared * 8 >= own * kLeastSharedEighths;
        mergedTries_ += mergedB_;
    }

    // Differences in scan order: every row they complete is reconstructed
    // and delivered; the start of a row they do not complete waits.
    // A band after the first keeps them as they are.
    void deliver(const int16_t *d, size_t n) {
        if (own_ != nullptr) {
            Band &own = *own_;
            n = std::min(n, own.differences.size() - own.kept);
            std::memcpy(own.differences.data() + own.kept, d, n * sizeof *d);
            own.kept += n;
            return;
        }
        const size_t width = static_cast<size_t>(width_);
        if (partialCount_ > 0) {
            const size_t take = std::min(n, width - partialCount_);
            std::memcpy(partial_.data() + partialCount_, d, take * sizeof *d);
            partialCount_ += take;
            d += take;
            n -= take;
            if (partialCount_ < width) return;
            deliverRow(partial_.data());
            partialCount_ = 0;
        }
        if (reconstructTwoRows_ != nullptr && ctx_.info.rowsWritten > 0) {
            for (; n >= 2 * width; d += 2 * width, n -= 2 * width) deliverTwoRows(d);
        }
        for (; n >= width; d += width, n -= width) deliverRow(d);
        std::memcpy(partial_.data(), d, n * sizeof *d);
        partialCount_ = n;
    }

    void deliverRow(const int16_t *d) {
        const int32_t row = ctx_.info.rowsWritten;
        if (progress_ != nullptr && row > 0) {
            progress_->at(static_cast<uint64_t>(row), static_cast<uint64_t>(ctx_.info.height));
        }
        reconstructRow_(d, width_, base_, current_, row == 0 ? nullptr : previous_);
        emitRow(ctx_, current_);
        std::swap(previous_, current_);
    }

    // Two rows below the first, with the same progress and rows as two
    // calls of deliverRow. The second goes to the spare row, which then
    // holds the row above the next; the two others are free.
    void deliverTwoRows(const int16_t *d) {
        if (spare_ == nullptr) {
            spareRow_.resize(static_cast<size_t>(width_));
            spare_ = spareRow_.data();
        }
        const int32_t row = ctx_.info.rowsWritten;
        const uint64_t height = static_cast<uint64_t>(ctx_.info.height);
        if (progress_ != nullptr) progress_->at(static_cast<uint64_t>(row), height);
        reconstructTwoRows_(d, d + width_, width_, base_, current_, spare_, previous_);
        emitRow(ctx_, current_);
        if (progress_ != nullptr) progress_->at(static_cast<uint64_t>(row) + 1, height);
        emitRow(ctx_, spare_);
        uint16_t *const free = previous_;
        previous_ = spare_;
        spare_ = free;
    }

    // A code no table has, at chain A's sample `count` of the round: the rows
    // before its row are delivered, and the decode fails as the one-chain
    // decoder does there. The data goes on past every round, so all of it
    // was data.
    [[noreturn]] void failAt(const Chain &a, int64_t count) {
        a_ = a;
        fail(count);
    }
    // The differences of the bands after the first, delivered once the
    // bands have ended. With predictor 1 their rows are reconstructed on two
    // threads: a pass down column 0 gives each row the sample above its
    // first, and from there each row is a running sum of its own.
    void deliverTaken(const int16_t *d, int64_t n) {
        const int64_t width = width_;
        if (!rowsTakenOnTwoThreads(ctx_)) {
            deliverCounted(d, n);
            return;
        }
        // The rest of the row begun.
        const int64_t head = partialCount_ > 0
                                 ? std::min<int64_t>(n, width - static_cast<int64_t>(partialCount_))
                                 : 0;
        deliverCounted(d, head);
        d += head;
        n -= head;
        const int64_t rows = n / width;
        const int32_t firstRow = ctx_.info.rowsWritten;
        if (rows < kLeastRowsInParallel || partialCount_ != 0 || firstRow == 0) {
            deliverCounted(d, n);
            return;
        }
        std::vector<uint16_t> above(static_cast<size_t>(rows));
        uint16_t start = previous_[0];
        for (int64_t r = 0; r < rows; ++r) {
            above[static_cast<size_t>(r)] = start;
            start = static_cast<uint16_t>(start + d[r * width]);
        }
        const int64_t half = rows / 2;
        const uint64_t height = static_cast<uint64_t>(ctx_.info.height);
        const bool alone = ctx_.info.componentCount == 1;
        const uint16_t mask = static_cast<uint16_t>((1u << ctx_.info.precision) - 1);
        const int pt = ctx_.info.pointTransform;
        ThreadTeam::run(2, [&](size_t part) {
            std::vector<uint16_t> row(static_cast<size_t>(width));
            const int64_t from = part == 0 ? 0 : half;
            const int64_t to = part == 0 ? half : rows;
            for (int64_t r = from; r < to; ++r) {
                // The caller's thread reports for both halves, as it goes
                // through its own.
                if (part == 0 && progress_ != nullptr) {
                    progress_->at(static_cast<uint64_t>(firstRow + 2 * r), height);
                }
                const int32_t at = firstRow + static_cast<int32_t>(r);
                if (alone) {
                    // The frame's only component: straight into its row.
                    runningSumStored(d + r * width, width_, above[static_cast<size_t>(r)],
                                     reinterpret_cast<uint16_t *>(
                                         ctx_.target.buffer + ptrdiff_t{at} * ctx_.target.stride),
                                     mask, pt);
                } else {
                    runningSum(d + r * width, width_, above[static_cast<size_t>(r)], row.data());
                    emitFullRowAt(ctx_, at, row.data());
                }
            }
        });
        // The last row stays as the row above the next.
        runningSum(d + (rows - 1) * width, width_, above[static_cast<size_t>(rows - 1)], previous_);
        ctx_.info.rowsWritten += static_cast<int32_t>(rows);
        decoded_ += rows * width;
        deliverCounted(d + rows * width, n - rows * width);
    }

    void deliverCounted(const int16_t *d, int64_t n) {
        deliver(d, static_cast<size_t>(n));
        decoded_ += n;
    }

    // A band after the first just stops there: the first band, coming
    // that way, fails itself.
    [[noreturn]] void fail(int64_t count) {
        if (own_ != nullptr) throw BandStopped();
        deliver(rowsA(), static_cast<size_t>(count));
        errorHook("Corrupt JPEG data: bad Huffman code");
    }

    // The usual decoder goes on from the next row, at A's place in the
    // caller's block.
    void handOver() {
        const uint64_t position = a_.position();
        const size_t offset = bandRaw_ + data_.rawOffsetOf(position / 8);
        if (input_.fromStream()) {
            input_.handBack(ctx_, offset);
        } else {
            ctx_.inputPos = scanRawStart_ + static_cast<int32_t>(offset);
            ctx_.clearEnd = ctx_.inputPos;  // the clear stretch is looked for anew
        }
        startBits(ctx_);
        const int skip = static_cast<int>(position % 8);
        if (skip != 0) {
            refillBits(ctx_, ctx_.bits);
            consumeBits(ctx_.bits, skip);
        }
        // The rows delivered leave the last in previous_.
        if (previous_ != ctx_.mcuROW1.get() && previous_ != ctx_.mcuROW2.get()) {
            std::copy(previous_, previous_ + width_, ctx_.mcuROW1.get());
            previous_ = ctx_.mcuROW1.get();
        }
        if (ctx_.mcuROW1.get() != previous_) std::swap(ctx_.mcuROW1, ctx_.mcuROW2);
    }

    DecoderContext &ctx_;
    const ScanTables &tables_;
    PlaceTables places_;
    // The scan's data from its start to the end of the caller's block, and
    // the byte of it where data_ starts.
    const uint8_t *raw_;
    size_t rawSize_;
    size_t bandRaw_;
    RawInput input_;  // from bandRaw_ on
    CleanData data_;
    int32_t scanRawStart_;  // where raw_ lies in the input
    int32_t width_;
    int64_t total_;
    int32_t base_;
    RowReconstructor reconstructRow_;
    TwoRowReconstructor reconstructTwoRows_;
    ProgressReport *progress_;
    Band *own_;               // a band after the first: where its results go
    Band *next_ = nullptr;    // the band this one tries to meet
    int64_t metAt_ = -1;      // decoded_ where it met it
    int64_t nextIndex_ = -1;  // the next band's record of that boundary
    Checkpoint meetPoint_;
    bool beyondLastTaken_ = false;
    int16_t *rowsA() {
        return rows_.data();
    }
    int16_t *rowsB() {
        return rows_.data() + rowsASize_;
    }
    size_t rowsASize_;
    // B's half of a round (a sample takes a bit at least); in three chains,
    // C's third right after it.
    static constexpr size_t kRowsBSize = kHalfRoundBytes * 8 + 64;
    static constexpr size_t kRowsCSize = kThirdRoundBytes * 8 + 64;
    platform::ScratchArray<int16_t> rows_;
    uint16_t *previous_;
    uint16_t *current_;
    // The row the second of two rows taken at once goes to; previous_ may
    // point here after it, until the one-chain decoder takes over.
    std::vector<uint16_t> spareRow_;
    uint16_t *spare_ = nullptr;
    Chain a_;
    int64_t decoded_ = 0;
    std::vector<int16_t> partial_;
    size_t partialCount_ = 0;
    // The tight loop of the scan's look-ups, and the room a run may take
    // beyond its usual kRunSamples.
    BothChains bothChains_ = bothChainsForThisProcessor(tables_.pairs != nullptr, places_.places);
    BothChains chainAlone_ = chainAloneForThisProcessor(tables_.pairs != nullptr, places_.places);
    // The walk's loop of both chains.
    WalkBoth walk_ = walkForThisProcessor();
    // Rounds in three chains, where every sample takes one table and one
    // look-up gives one sample, and the loop of three.
    const bool threeChains_ = places_.places == 1 && tables_.pairs == nullptr;
    ThreeChains threeChainsLoop_ = threeChainsForThisProcessor();
    // A scan with a table per place, whose tables read most codes alike: B,
    // started at a guessed bit, keeps step with A in the wrong place as
    // readily as in the right one, and never meets it in the right one. So
    // once a round shows that, B reads every sample with the codes all
    // places' tables share (merged_, and their offsets apart for the tight
    // loop), whatever its place:
    // such a sample decodes alike in any place, so B's samples are the true
    // ones from wherever it keeps step with A, in any place. At a code they
    // do not share, B starts again at the next byte (before it meets A) or
    // hands over to A (after).
    bool mergedB_ = false;
    int mergedMisses_ = 0;  // rounds in a row B so missed A
    int mergedTries_ = 0;   // times B has taken them
    std::vector<uint32_t> merged_;
    std::vector<int32_t> mergedOffsets_;
    BothChains bothChainsMergedB_ = bothChainsForThisProcessor(false, places_.places, true);
    int64_t pairRoom_ = tables_.pairs != nullptr ? kRunSamples : 0;
};

// A one-component scan with restart intervals, two intervals at a time.
// Each interval's data starts byte-aligned after its RSTn marker and its
// first row is predicted from the base: the second chain starts where it
// must, with nothing to guess, and each interval is decoded exactly. Pairs
// run while every interval of a pair is whole and its data is sound: the
// expected marker after it, no code that no table has, and no sample that
// needs a bit beyond its data. At the first that is not, and for the last
// interval, the one-chain decoder goes on from the marker before it, and
// meets whatever is there as it always does.
class IntervalPairs {
public:
    // The scan from its start; or, with `firstInterval` above 0, the
    // intervals [firstInterval, endInterval) of a band, the input at the
    // marker before the first, progress counted over the band's rows.
    IntervalPairs(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress,
                  int64_t firstInterval = 0, int64_t endInterval = INT64_MAX)
        : ctx_(ctx),
          tables_(tables),
          table_(*tables.table[0]),
          input_(inputInPlace(ctx) ? RawInput(ctx.input + ctx.inputPos,
                                              static_cast<size_t>(ctx.inputEnd - ctx.inputPos))
                                   : RawInput::fromStream(ctx)),
          firstInterval_(firstInterval),
          endInterval_(endInterval),
          progressFrom_(static_cast<int32_t>(firstInterval * ctx.info.restartRows)),
          progressEnd_(endInterval == INT64_MAX
                           ? ctx.info.height
                           : static_cast<int32_t>(std::min<int64_t>(
                                 ctx.info.height, endInterval * ctx.info.restartRows))),
          width_(ctx.info.width),
          intervalRows_(ctx.info.restartRows),
          intervalSamples_(int64_t{ctx.info.width} * ctx.info.restartRows),
          intervals_((int64_t{ctx.info.height} + ctx.info.restartRows - 1) / ctx.info.restartRows),
          base_(leadRowBase(ctx.info)),
          reconstructRow_(reconstructorFor(ctx)),
          progress_(progress),
          differencesA_(static_cast<size_t>(intervalSamples_)),
          differencesB_(static_cast<size_t>(intervalSamples_)),
          previous_(ctx.mcuROW1.get()),
          current_(ctx.mcuROW2.get()) {}

    void run() {
        // The raw offset of interval k's data; intervals are paired up to
        // the band's end, or up to the scan's last interval.
        int64_t k = firstInterval_;
        size_t start = k == 0 ? 0 : 2;
        const int64_t limit = std::min(endInterval_, intervals_ - 1);
        while (k + 2 <= limit) {
            // What lies before the marker ahead of this pair is done with.
            if (start >= 2) input_.release(start - 2);
            size_t afterA = 0, afterB = 0;
            CleanData a(input_, start, /*release=*/false);
            if (!takeInterval(a, start, k, afterA)) break;
            CleanData b(input_, afterA, /*release=*/false);
            if (!takeInterval(b, afterA, k + 1, afterB)) break;
            if (!decodePair(a, b)) break;
            deliverInterval(differencesA_.data());
            deliverInterval(differencesB_.data());
            k += 2;
            start = afterB;
        }
        // The one-chain decoder reads on from the marker before interval k,
        // or from the start when no interval was delivered.
        if (k == firstInterval_ && k > 0) return;
        const size_t from = k == 0 ? 0 : start - 2;
        if (input_.fromStream()) {
            input_.handBack(ctx_, from);
        } else {
            ctx_.inputPos += static_cast<int32_t>(from);
            ctx_.clearEnd = ctx_.inputPos;
        }
        if (k == 0) return;
        startBits(ctx_);
        ctx_.info.restartRowsLeft = 0;
        ctx_.info.nextRestartIndex = static_cast<int16_t>((k - 1) % 8);
        if (ctx_.mcuROW1.get() != previous_) std::swap(ctx_.mcuROW1, ctx_.mcuROW2);
    }

private:
    // Interval `index`'s data, from raw offset `start` to the marker after
    // it, which must be the restart marker due; `after` is where the next
    // interval's data starts.
    bool takeInterval(CleanData &data, size_t start, int64_t index, size_t &after) {
        // Data longer than the longest codes of the whole interval is not
        // sound; it is not read further.
        data.reach(0, static_cast<uint64_t>(intervalSamples_) * 4 + 64);
        if (!data.ended()) return false;
        const size_t marker = start + data.rawTaken();
        input_.reach(marker + 2);
        if (marker + 1 >= input_.end() || *input_.at(marker) != 0xFF ||
            *input_.at(marker + 1) != kMarkerRST0 + index % 8) {
            return false;
        }
        after = marker + 2;
        return true;
    }

    // One sample of a chain, with the checks the tight loop leaves out.
    bool step(const CleanData &data, Chain &chain, int16_t *out, int64_t &count) {
        if (chain.position() > data.end() * 8) return false;
        refill(data, chain);
        out[count] = static_cast<int16_t>(nextOf(data, chain, tables_.lookup, table_));
        if (chain.failed) return false;
        ++count;
        return true;
    }

    // Both intervals' differences; false where either is not sound.
    bool decodePair(const CleanData &a, const CleanData &b) {
        Chain chainA = chainAt(a, 0), chainB = chainAt(b, 0);
        int16_t *outA = differencesA_.data(), *outB = differencesB_.data();
        const int64_t n = intervalSamples_;
        const uint64_t stopA = a.end() * 8, stopB = b.end() * 8;
        int64_t countA = 0, countB = 0;
        // The most a run may give.
        const int64_t run = kRunSamples + pairRoom_;
        for (;;) {
            if (countA + run <= n && countB + run <= n && chainA.position() < stopA &&
                chainB.position() < stopB) {
                int16_t *toA = outA + countA, *toB = outB + countB;
                bothChains_(a.origin(), b.origin(), tables_.lookup, tables_.offsets, tables_.pairs,
                            nullptr, 0, 0, chainA, chainB, toA, toB, stopA, stopB,
                            outA + (n - run + 1), outB + (n - run + 1));
                countA = toA - outA;
                countB = toB - outB;
            }
            if (countA == n && countB == n) break;
            if (countA < n && !step(a, chainA, outA, countA)) return false;
            if (countB < n && !step(b, chainB, outB, countB)) return false;
        }
        return chainA.position() <= stopA && chainB.position() <= stopB;
    }

    void deliverInterval(const int16_t *d) {
        for (int32_t r = 0; r < intervalRows_; ++r, d += width_) {
            const int32_t row = ctx_.info.rowsWritten;
            if (progress_ != nullptr && row > progressFrom_) {
                progress_->at(static_cast<uint64_t>(row - progressFrom_),
                              static_cast<uint64_t>(progressEnd_ - progressFrom_));
            }
            reconstructRow_(d, width_, base_, current_, r == 0 ? nullptr : previous_);
            emitRow(ctx_, current_);
            std::swap(previous_, current_);
        }
    }

    DecoderContext &ctx_;
    const ScanTables &tables_;
    const HuffmanTable &table_;
    RawInput input_;  // the scan's data, or the band's from its marker on
    int64_t firstInterval_;
    int64_t endInterval_;
    int32_t progressFrom_;
    int32_t progressEnd_;
    int32_t width_;
    int32_t intervalRows_;
    int64_t intervalSamples_;
    int64_t intervals_;
    int32_t base_;
    RowReconstructor reconstructRow_;
    ProgressReport *progress_;
    platform::ScratchArray<int16_t> differencesA_;
    platform::ScratchArray<int16_t> differencesB_;
    uint16_t *previous_;
    uint16_t *current_;
    // As in TwoChainDecode.
    BothChains bothChains_ = bothChainsForThisProcessor(tables_.pairs != nullptr);
    int64_t pairRoom_ = tables_.pairs != nullptr ? kRunSamples : 0;
};

// What every decode of this file asks of a scan: the one-chain decoder not
// asked for, a defined predictor, rows of the scan's full width, and, where
// the two-sample look-up pays, predictor 1. (The chains then take the pair
// look-up and rows are rebuilt by a running sum; with another predictor one
// chain of pair look-ups, which predicts as it goes, is faster.)
bool chainsMayTake(const DecoderContext &ctx, const ScanTables &tables) {
    const LosslessImageInfo &info = ctx.info;
    return !ctx.target.oneChain && info.PSV <= 7 && !ctx.halfWidth &&
           (tables.pairs == nullptr || info.PSV == 1);
}

bool oneComponent(const DecoderContext &ctx) {
    return ctx.layout == RowLayout::Single && ctx.info.scanComponentCount == 1;
}

}  // namespace

bool twoChainsSuit(const DecoderContext &ctx, const ScanTables &tables) {
    const LosslessImageInfo &info = ctx.info;
    // Several components: a group of samples at a time, each place with its
    // table (see PlaceTables).
    const bool grouped = ctx.layout != RowLayout::Single;
    return chainsMayTake(ctx, tables) && (oneComponent(ctx) || grouped) && info.restartRows == 0 &&
           ctx.memory == nullptr && ctx.bits.held() == 0 &&
           int64_t{rowSamplesOf(ctx)} * info.height >= kLeastSamples;
}

void decodeScanInTwoChains(DecoderContext &ctx, const ScanTables &tables,
                           ProgressReport *progress) {
    const int64_t samples = int64_t{ctx.info.width} * ctx.info.height;
    const size_t threads = threadsToUse(ctx.target.threads);
    const bool inPlace = inputInPlace(ctx);
    TwoChainDecode decode(ctx, tables, progress);
    // Bands are cut for one-component scans only.
    if (threads < 2 || samples < kLeastSamplesForBands || !inPlace ||
        ctx.layout != RowLayout::Single) {
        decode.run();
        return;
    }
    // The bands' starts, spread over the rest of the caller's block (the
    // scan's data and what little follows it), none right after a 0xFF, so
    // that none starts on a stuffed byte.
    const uint8_t *raw = ctx.input + ctx.inputPos;
    const size_t rawSize = static_cast<size_t>(ctx.inputEnd - ctx.inputPos);
    std::vector<std::unique_ptr<Band>> bands;
    size_t previous = 0;
    const double firstShare =
        firstBandShare(8 * static_cast<double>(rawSize) / static_cast<double>(samples),
                       !TwoChainDecode::rowsTakenOnTwoThreads(ctx));
    for (size_t k = 1; k < threads; ++k) {
        const double share =
            firstShare + (1 - firstShare) * static_cast<double>(k - 1) / (threads - 1);
        size_t start =
            std::max<size_t>(1, static_cast<size_t>(share * static_cast<double>(rawSize)));
        while (start < rawSize && raw[start - 1] == 0xFF) ++start;
        if (start <= previous || start >= rawSize) break;
        auto band = std::make_unique<Band>();
        band->rawStart = start;
        band->previousRawStart = previous;
        bands.push_back(std::move(band));
        previous = start;
    }
    if (bands.empty()) {
        decode.run();
        return;
    }
    // A band keeps its share of the image's differences, as 16 bits each,
    // and room for a share half as large again where the entropy is
    // uneven (a band that fills its room ends there; the first band decodes
    // on from it): together, no more than one more image of samples.
    const double laterShare = (1 - firstShare) / static_cast<double>(bands.size());
    const int64_t most =
        std::min<int64_t>(samples / static_cast<int64_t>(bands.size()),
                          static_cast<int64_t>(1.4 * laterShare * static_cast<double>(samples))) +
        kBandBoundaries;
    std::vector<std::unique_ptr<TwoChainDecode>> bandDecodes;
    decode.meetBand(bands[0].get());
    for (size_t k = 0; k < bands.size(); ++k) {
        bandDecodes.push_back(std::make_unique<TwoChainDecode>(ctx, tables, *bands[k], most));
        if (k + 1 < bands.size()) bandDecodes.back()->meetBand(bands[k + 1].get());
    }
    ThreadTeam::run(bands.size() + 1, [&](size_t part) {
        if (part > 0) {
            bandDecodes[part - 1]->runBand();
            return;
        }
        try {
            decode.decodeBand();
        } catch (...) {
            for (auto &band : bands) band->cancelled.store(true, std::memory_order_relaxed);
            throw;
        }
    });
    bandDecodes.clear();
    decode.takeOverBands(bands);
}

bool intervalPairsSuit(const DecoderContext &ctx, const ScanTables &tables) {
    const LosslessImageInfo &info = ctx.info;
    const int64_t intervals =
        info.restartRows == 0 ? 0
                              : (int64_t{info.height} + info.restartRows - 1) / info.restartRows;
    return chainsMayTake(ctx, tables) && oneComponent(ctx) && info.restartRows != 0 &&
           intervals >= 3 && ctx.memory == nullptr && ctx.bits.held() == 0 &&
           info.rowsWritten == 0 && int64_t{info.width} * info.height >= kLeastSamples;
}

void decodeScanInIntervalPairs(DecoderContext &ctx, const ScanTables &tables,
                               ProgressReport *progress) {
    IntervalPairs decode(ctx, tables, progress);
    decode.run();
}

void decodeBandIntervalPairs(DecoderContext &ctx, const ScanTables &tables,
                             ProgressReport *progress, int64_t firstInterval, int64_t endInterval) {
    if (!chainsMayTake(ctx, tables) || !oneComponent(ctx) || !inputInPlace(ctx)) return;
    IntervalPairs decode(ctx, tables, progress, firstInterval, endInterval);
    decode.run();
}

}  // namespace zirconv::lossless
