#include "lossless/decoder/interval_pairs.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/chain.h"
#include "lossless/decoder/chain_loops.h"
#include "lossless/decoder/clean_data.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/markers.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/rows_from_differences.h"
#include "lossless/decoder/scan_setup.h"
#include "lossless/decoder/split_scan.h"
#include "platform/scratch_memory.h"

namespace zirconv::lossless {

namespace {

// A scan with restart intervals, two intervals at a time.
// Each interval's data starts byte-aligned after its RSTn marker and its
// first row is predicted from the base: the second chain starts where it
// must, with nothing to guess, and each interval is decoded exactly. Pairs
// run while every interval of a pair is whole and its data is sound: the
// expected marker after it, no code that no table has, and no sample that
// needs a bit beyond its data. At the first that is not, and for the last
// interval, the one-chain decoder goes on from the marker before it, and
// meets whatever is there as it always does. An interval is whole rows, so
// in a scan of several components each chain's first sample is the first
// of a group: with a table per component, its place is known too.
class IntervalPairs {
public:
    // The scan from its start; or, with `firstInterval` above 0, the
    // intervals [firstInterval, endInterval) of a band, the input at the
    // marker before the first, progress counted over the band's rows.
    IntervalPairs(DecoderContext &ctx, const ScanTables &tables, ProgressReport *progress,
                  int64_t firstInterval = 0, int64_t endInterval = INT64_MAX)
        : ctx_(ctx),
          tables_(tables),
          places_(ctx, tables),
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
          width_(rowSamplesOf(ctx)),
          intervalRows_(ctx.info.restartRows),
          intervalSamples_(int64_t{width_} * ctx.info.restartRows),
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
        const int place = places_.placeOf(count);
        out[count] =
            static_cast<int16_t>(nextOf(data, chain, places_.lookup[place], *places_.table[place]));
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
                            &places_, places_.placeOf(countA), places_.placeOf(countB), chainA,
                            chainB, toA, toB, stopA, stopB, outA + (n - run + 1),
                            outB + (n - run + 1));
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
    PlaceTables places_;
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
    BothChains bothChains_ = bothChainsForThisProcessor(tables_.pairs != nullptr, places_.places);
    int64_t pairRoom_ = tables_.pairs != nullptr ? kRunSamples : 0;
};

// What every decode of this file asks of a scan: the one-chain decoder not
// asked for, a defined predictor, rows of the scan's full width, and, where
// the two-sample look-up pays, predictor 1. (The chains then take the pair
// look-up and rows are rebuilt by a running sum; with another predictor one
// chain of pair look-ups, which predicts as it goes, is faster.)

}  // namespace

bool intervalPairsSuit(const DecoderContext &ctx, const ScanTables &tables) {
    const LosslessImageInfo &info = ctx.info;
    const int64_t intervals =
        info.restartRows == 0 ? 0
                              : (int64_t{info.height} + info.restartRows - 1) / info.restartRows;
    return chainsMayTake(ctx, tables) && info.restartRows != 0 && intervals >= 3 &&
           ctx.memory == nullptr && ctx.bits.held() == 0 && info.rowsWritten == 0 &&
           int64_t{rowSamplesOf(ctx)} * info.height >= kLeastSamples;
}

void decodeScanInIntervalPairs(DecoderContext &ctx, const ScanTables &tables,
                               ProgressReport *progress) {
    IntervalPairs decode(ctx, tables, progress);
    decode.run();
}

void decodeBandIntervalPairs(DecoderContext &ctx, const ScanTables &tables,
                             ProgressReport *progress, int64_t firstInterval, int64_t endInterval) {
    if (!chainsMayTake(ctx, tables) || !inputInPlace(ctx)) return;
    IntervalPairs decode(ctx, tables, progress, firstInterval, endInterval);
    decode.run();
}

}  // namespace zirconv::lossless
