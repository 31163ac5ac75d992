// The row loops. Each layout has its own loop, instantiated per predictor and
// once more for lead rows, so the per-sample work is a table look-up, an add
// and a store, with no decision that the row already settled.
//
// The bit reader is copied into a local for the length of a row, so that it
// lives in registers, and written back at the end of the row.
#include "lossless/decoder/row_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/hot_inline.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless/decoder/interval_pairs.h"
#include "lossless/decoder/processor_features.h"
#include "lossless/decoder/restart_bands.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/row_shapes.h"
#include "lossless/decoder/sample_pairs.h"
#include "lossless/decoder/split_scan.h"
#include "lossless/predictors.h"

namespace zirconv::lossless {

int32_t leadRowBase(const LosslessImageInfo &info) {
    int bits = info.precision - info.pointTransform;
    return bits > 0 ? (1 << (bits - 1)) : 0;
}

namespace {

// Lead rows (the first row of a scan and of every restart interval) run
// through the loops of predictor 1, told by a null row above: the first
// column starts from the base, every other sample is predicted from its left
// neighbour, and the row above is never read.

// Prediction of a sample in column 0, whose own sample above is
// previous[above]; in a lead row, the base.
ZIRCONV_HOT int32_t firstColumnPrediction(bool lead, int32_t base, const uint16_t *previous,
                                          int32_t above) {
    return lead ? base : previous[above];
}

// Prediction of any other sample, from its left neighbour `left` and the
// samples previous[above] and previous[aboveLeft]. Predictors 0 and 1 read
// nothing above, so lead rows can take predictor 1's loops.
template <int Rule>
ZIRCONV_HOT int32_t prediction(int32_t left, [[maybe_unused]] const uint16_t *previous,
                               [[maybe_unused]] int32_t above, [[maybe_unused]] int32_t aboveLeft) {
    if constexpr (Rule == 0)
        return 0;
    else if constexpr (Rule == 1)
        return left;
    else
        return predict<Rule>(left, previous[above], previous[aboveLeft]);
}

// The row above from sample `at` on.
ZIRCONV_HOT const uint16_t *aboveFrom(const uint16_t *previous, int32_t at) {
    return previous + at;
}

template <int Rule>
ZIRCONV_HOT void rowSingle(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                           const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const HuffmanTable &table = *tables.table[0];
    const uint32_t *lookup = tables.lookup;
    const int32_t width = ctx.scanWidth;
    const bool lead = previous == nullptr;
    const int32_t base = lead ? leadRowBase(ctx.info) : 0;
    // A lead row's loop runs predictor 1, which reads nothing above: its own
    // row stands in for the row above.
    if (lead) previous = current;
    int32_t left = reconstruct(firstColumnPrediction(lead, base, previous, 0),
                               nextDifference(ctx, bits, lookup, table));
    current[0] = static_cast<uint16_t>(left);
    // Pointers rather than an index, as in rowGrouped.
    uint16_t *out = current + 1;
    const uint16_t *above = aboveFrom(previous, 1);
    uint16_t *const end = current + width;
    if (const uint64_t *pairs = tables.pairs; pairs != nullptr) {
        // Runs of look-ups in the two-sample table, each giving one or two
        // samples (at most kFastBitsMax bits), while a run cannot pass the
        // row's end. Both samples are worked out and stored either way; a
        // look-up that gave one leaves the second place to the next.
        while (end - out >= 2 * kRunSamples) {
            ensureRunBits(ctx, bits);
#pragma GCC unroll 3
            for (int k = 0; k < kRunSamples; ++k) {
                const uint64_t entry = pairs[peekBits(bits, kDifferenceLookupBits)];
                if (__builtin_expect(pairSamples(entry) == 0, 0)) {
                    int32_t predicted = prediction<Rule>(left, above, 0, -1);
                    left =
                        reconstruct(predicted, nextDifferenceUnchecked(ctx, bits, lookup, table));
                    *out++ = static_cast<uint16_t>(left);
                    above = aboveFrom(above, 1);
                    continue;
                }
                consumeBits(bits, static_cast<int>(pairBits(entry)));
                const int32_t first = reconstruct(prediction<Rule>(left, above, 0, -1),
                                                  static_cast<int32_t>(pairFirst(entry)));
                const int32_t second = reconstruct(prediction<Rule>(first, above, 1, 0),
                                                   static_cast<int32_t>(pairSecond(entry)));
                out[0] = static_cast<uint16_t>(first);
                out[1] = static_cast<uint16_t>(second);
                const uint32_t given = pairSamples(entry);
                left = given == 2 ? second : first;
                out += given;
                above = aboveFrom(above, static_cast<int32_t>(given));
            }
        }
    }
    uint16_t *const runsEnd = out + (end - out) / kRunSamples * kRunSamples;
    for (; out != runsEnd; out += kRunSamples, above = aboveFrom(above, kRunSamples)) {
        ensureRunBits(ctx, bits);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            int32_t predicted = prediction<Rule>(left, above, k, k - 1);
            left = reconstruct(predicted, nextDifferenceUnchecked(ctx, bits, lookup, table));
            out[k] = static_cast<uint16_t>(left);
        }
    }
    for (; out != end; ++out, above = aboveFrom(above, 1)) {
        int32_t predicted = prediction<Rule>(left, above, 0, -1);
        left = reconstruct(predicted, nextDifference(ctx, bits, lookup, table));
        *out = static_cast<uint16_t>(left);
    }
    ctx.bits = bits;
}

// Columns (or pairs) of `groupSize` samples that make a whole number of
// runs: the refill check then comes every kRunSamples samples whatever the
// layout, right where the run before has used up the bits it checked for,
// so that it stays predictable.
constexpr int groupsPerBlock(int groupSize) {
    return groupSize % kRunSamples == 0 ? 1 : kRunSamples;
}

// A row of groups laid out as `Shape` says, decoded in runs: every group
// keeps its left neighbours in registers rather than reading back the
// samples just stored.
template <int Rule, class Shape>
ZIRCONV_HOT void rowGrouped(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                            const uint16_t *previous) {
    constexpr int G = Shape::kPlaces;
    constexpr int32_t block = groupsPerBlock(G) * G;
    BitReader bits = ctx.bits;
    const int32_t samples = Shape::samplesPerRow(ctx.scanWidth);
    const bool lead = previous == nullptr;
    const int32_t base = lead ? leadRowBase(ctx.info) : 0;
    if (lead) previous = current;  // as in rowSingle
    const HuffmanTable *table[G];
    const uint32_t *lookup = tables.lookup;
    int32_t left[G];
    for (int k = 0; k < G; ++k) table[k] = tables.table[Shape::tableOf(k)];
    // The first group, each place's rule settled at compile time.
    forEachPlace(
        [&](auto place) ZIRCONV_HOT_LAMBDA {
            constexpr int k = decltype(place)::value;
            int32_t predicted;
            if constexpr (Shape::firstGroupFromLeft(k)) {
                predicted = prediction<Rule>(left[Shape::leftOf(k)], previous, k,
                                             k - Shape::aboveLeftBack(k));
            } else {
                predicted = firstColumnPrediction(lead, base, previous, k);
            }
            left[k] = reconstruct(predicted, nextDifference(ctx, bits, *table[k]));
        },
        std::make_integer_sequence<int, G>{});
    for (int k = 0; k < G; ++k) current[k] = static_cast<uint16_t>(left[k]);
    // Place j of a block, at out[j] (above it: above[j]). Checked: the
    // caller made sure of the bits; otherwise the sample checks for itself.
    auto decodeAt = [&](auto j, uint16_t *out, const uint16_t *above,
                        bool checked) ZIRCONV_HOT_LAMBDA {
        constexpr int s = decltype(j)::value;
        constexpr int k = s % G;
        if constexpr (s % kRunSamples == 0) {
            if (checked) ensureRunBits(ctx, bits);
        }
        int32_t predicted =
            prediction<Rule>(left[Shape::leftOf(k)], above, s, s - Shape::aboveLeftBack(k));
        const uint32_t *lookupOfK = lookup + Shape::tableOf(k) * kDifferenceLookupEntries;
        int32_t difference = checked ? nextDifferenceUnchecked(ctx, bits, lookupOfK, *table[k])
                                     : nextDifference(ctx, bits, lookupOfK, *table[k]);
        left[k] = reconstruct(predicted, difference);
        out[s] = static_cast<uint16_t>(left[k]);
    };
    // Pointers rather than an index, which the loop would step besides them.
    uint16_t *out = current + G;
    const uint16_t *above = aboveFrom(previous, G);
    uint16_t *const runsEnd = out + (samples - G) / block * block;
    for (; out != runsEnd; out += block, above = aboveFrom(above, block)) {
        forEachPlace([&](auto j) ZIRCONV_HOT_LAMBDA { decodeAt(j, out, above, true); },
                     std::make_integer_sequence<int, block>{});
    }
    // The last groups, fewer than a block, each sample with its own check.
    // Their left neighbours are read back, so that the loop above need not
    // keep its own anywhere but in registers.
    for (int k = 0; k < G; ++k) left[k] = out[k - G];
    const int32_t remaining = static_cast<int32_t>(current + samples - out);
    forEachPlace(
        [&](auto j) ZIRCONV_HOT_LAMBDA {
            if (decltype(j)::value < remaining) decodeAt(j, out, above, false);
        },
        std::make_integer_sequence<int, block>{});
    ctx.bits = bits;
}

// The row loops as types, so that each can be compiled twice below.
template <int Rule>
struct SingleRow {
    ZIRCONV_HOT static void run(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                                const uint16_t *previous) {
        rowSingle<Rule>(ctx, tables, current, previous);
    }
};
template <int Rule, class Shape>
struct GroupedRow {
    ZIRCONV_HOT static void run(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                                const uint16_t *previous) {
        rowGrouped<Rule, Shape>(ctx, tables, current, previous);
    }
};

// Every loop exists for any x86-64 processor and, where the processor has
// them, with the BMI2 shifts: a sample shifts the bit buffer by two amounts
// from its look-up entry, which without them must each pass through CL.
struct AnyProcessor {
    template <class Row>
    static void run(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                    const uint16_t *previous) {
        Row::run(ctx, tables, current, previous);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
struct Bmi2Processor {
    template <class Row>
    [[gnu::target("bmi2")]] static void run(DecoderContext &ctx, const ScanTables &tables,
                                            uint16_t *current, const uint16_t *previous) {
        Row::run(ctx, tables, current, previous);
    }
};
bool useBmi2() {
    return processorHasBmi2();
}
#else
using Bmi2Processor = AnyProcessor;
bool useBmi2() {
    return false;
}
#endif

// The layouts a row loop exists for: Single, then Interleaved and TwoSample
// with 2, 3 and 4 scan components.
constexpr int kLayoutCount = 7;
using LayoutDecoders = std::array<RowDecoder, kLayoutCount>;

int layoutIndex(RowLayout layout, int32_t scanComponents) {
    // Ns is 1..4, and a one-component scan has the Single layout.
    switch (layout) {
        case RowLayout::Single:
            return 0;
        case RowLayout::Interleaved:
            return scanComponents - 1;
        case RowLayout::TwoSample:
            return scanComponents + 2;
    }
    return 0;
}

template <int Rule, class Processor>
constexpr LayoutDecoders decodersOfRule() {
    return {&Processor::template run<SingleRow<Rule>>,
            &Processor::template run<GroupedRow<Rule, InterleavedShape<2>>>,
            &Processor::template run<GroupedRow<Rule, InterleavedShape<3>>>,
            &Processor::template run<GroupedRow<Rule, InterleavedShape<4>>>,
            &Processor::template run<GroupedRow<Rule, TwoSampleShape<2>>>,
            &Processor::template run<GroupedRow<Rule, TwoSampleShape<3>>>,
            &Processor::template run<GroupedRow<Rule, TwoSampleShape<4>>>};
}

// By PSV, then layout. An undefined PSV fails at the first sample that needs
// it, so its loops stop there and one processor variant serves.
template <class Processor>
constexpr std::array<LayoutDecoders, 8> kDecodersByPredictor = {
    decodersOfRule<0, Processor>(), decodersOfRule<1, Processor>(), decodersOfRule<2, Processor>(),
    decodersOfRule<3, Processor>(), decodersOfRule<4, Processor>(), decodersOfRule<5, Processor>(),
    decodersOfRule<6, Processor>(), decodersOfRule<7, Processor>()};
constexpr LayoutDecoders kUndefinedPredictorDecoders =
    decodersOfRule<kUndefinedPSV, AnyProcessor>();

RowDecoder rowDecoderFor(int32_t psv, RowLayout layout, int32_t scanComponents) {
    const int index = layoutIndex(layout, scanComponents);
    if (psv < 0 || psv > 7) return kUndefinedPredictorDecoders[index];
    return (useBmi2() ? kDecodersByPredictor<Bmi2Processor>
                      : kDecodersByPredictor<AnyProcessor>)[psv][index];
}

}  // namespace

ScanTables scanTablesOf(DecoderContext &ctx) {
    const LosslessImageInfo &info = ctx.info;
    ScanTables tables;
    for (int i = 0; i < info.scanComponentCount; ++i) {
        const LosslessComponent *component = info.scanComponents[info.mcuOrder[i]];
        tables.table[i] = info.huffmanTables[component->tableId].get();
        // Components whose tables hold the same codes share one: an encoder
        // may write a table per component, all alike, and to the decode they
        // are then one table (one stream of codes to the two-chain decode).
        for (int j = 0; j < i; ++j) {
            if (sameCodes(*tables.table[j], *tables.table[i])) {
                tables.table[i] = tables.table[j];
                break;
            }
        }
    }
    tables.offsets = tables.table[0]->differenceOffset;
    if (info.scanComponentCount == 1) {
        tables.lookup = tables.table[0]->differenceLookup;
        if (ctx.layout == RowLayout::Single && buildPairLookup(tables.lookup, ctx.pairLookup))
            tables.pairs = ctx.pairLookup;
    } else {
        for (int i = 0; i < info.scanComponentCount; ++i) {
            std::memcpy(ctx.scanLookup[i], tables.table[i]->differenceLookup,
                        sizeof ctx.scanLookup[i]);
        }
        tables.lookup = ctx.scanLookup[0];
    }
    return tables;
}

void decodeLeadRow(DecoderContext &ctx, const ScanTables &tables, uint16_t *row) {
    rowDecoderFor(1, ctx.layout, ctx.info.scanComponentCount)(ctx, tables, row, nullptr);
    if (ctx.info.restartRows != 0) --ctx.info.restartRowsLeft;
}

RowDecoder normalRowDecoderFor(const DecoderContext &ctx) {
    return rowDecoderFor(ctx.info.PSV, ctx.layout, ctx.info.scanComponentCount);
}

void decodeScan(DecoderContext &ctx, ProgressReport *progress) {
    LosslessImageInfo &info = ctx.info;
    const ScanTables tables = scanTablesOf(ctx);
    // With threads allowed, a scan with restart markers is split at them.
    if (restartBandsSuit(ctx) && decodeScanInRestartBands(ctx, tables, progress)) return;
    // Where it suits, the rows up to the last few go through the two-chain
    // decoder, which leaves the last row it delivered in mcuROW1.
    if (twoChainsSuit(ctx, tables)) decodeScanInTwoChains(ctx, tables, progress);
    // Restart intervals, two at a time, up to the last (or the first that
    // is not sound).
    if (intervalPairsSuit(ctx, tables)) decodeScanInIntervalPairs(ctx, tables, progress);
    const RowDecoder decodeNormalRow = normalRowDecoderFor(ctx);
    uint16_t *previous = ctx.mcuROW1.get();
    uint16_t *current = ctx.mcuROW2.get();

    // The legacy import decodes on from made-up bits; the calls of 1.1 stop
    // at the first row the coded data did not cover.
    const bool strict = ctx.target.kind != OutputKind::LegacyBytes;
    const int32_t first = info.rowsWritten;
    if (first == 0) {
        decodeLeadRow(ctx, tables, previous);
        if (strict) requireRowCovered(ctx, 0);
        emitRow(ctx, previous);
    }
    for (int32_t r = std::max(first, 1); r < info.height; ++r) {
        if (progress != nullptr) {
            progress->at(static_cast<uint64_t>(r), static_cast<uint64_t>(info.height));
        }
        if (info.restartRows != 0 && info.restartRowsLeft == 0) {
            resyncAtRestart(ctx);
            decodeLeadRow(ctx, tables, current);
        } else {
            if (info.restartRows != 0) --info.restartRowsLeft;
            decodeNormalRow(ctx, tables, current, previous);
        }
        if (strict) requireRowCovered(ctx, r);
        emitRow(ctx, current);
        std::swap(previous, current);
    }
}

}  // namespace zirconv::lossless
