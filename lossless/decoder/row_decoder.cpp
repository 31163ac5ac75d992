// The row loops. Each layout has its own loop, instantiated per predictor and
// once more for lead rows, so the per-sample work is a table look-up, an add
// and a store, with no decision that the row already settled.
//
// The bit reader is copied into a local for the length of a row, so that it
// lives in registers, and written back at the end of the row.
#include "lossless/decoder/row_decoder.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/processor_features.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/sample_pairs.h"
#include "lossless/predictors.h"

namespace zirconv::lossless {

namespace {

// Lead rows run through the same loops as the other rows, with this rule in
// place of a predictor: the first column starts from the base, every other
// sample is predicted from its left neighbour, and the row above is never
// read.
constexpr int kLeadRow = -1;

// The first sample of a lead row is predicted from half the range of the
// transformed samples. A point transform that leaves no bits gives base 0.
int32_t leadRowBase(const LosslessImageInfo &info) {
    int bits = info.precision - info.pointTransform;
    return bits > 0 ? (1 << (bits - 1)) : 0;
}

// Prediction of a sample in column 0, whose own sample above is previous[above].
template <int Rule>
[[gnu::always_inline]] inline int32_t firstColumnPrediction(
    [[maybe_unused]] int32_t base, [[maybe_unused]] const uint16_t *previous,
    [[maybe_unused]] int32_t above) {
    if constexpr (Rule == kLeadRow)
        return base;
    else
        return previous[above];
}

// Prediction of any other sample, from its left neighbour `left` and the
// samples previous[above] and previous[aboveLeft].
template <int Rule>
[[gnu::always_inline]] inline int32_t prediction(int32_t left,
                                                 [[maybe_unused]] const uint16_t *previous,
                                                 [[maybe_unused]] int32_t above,
                                                 [[maybe_unused]] int32_t aboveLeft) {
    if constexpr (Rule == kLeadRow)
        return left;
    else
        return predict<Rule>(left, previous[above], previous[aboveLeft]);
}

// The row above from sample `at` on; lead rows have none.
template <int Rule>
[[gnu::always_inline]] inline const uint16_t *aboveFrom(const uint16_t *previous, int32_t at) {
    if constexpr (Rule == kLeadRow)
        return nullptr;
    else
        return previous + at;
}

template <int Rule>
[[gnu::always_inline]] inline void rowSingle(DecoderContext &ctx, const ScanTables &tables,
                                             uint16_t *current, const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const HuffmanTable &table = *tables.table[0];
    const uint32_t *lookup = tables.lookup;
    const int32_t width = ctx.info.width;
    const int32_t base = Rule == kLeadRow ? leadRowBase(ctx.info) : 0;
    int32_t left = reconstruct(firstColumnPrediction<Rule>(base, previous, 0),
                               nextDifference(ctx, bits, lookup, table));
    current[0] = static_cast<uint16_t>(left);
    // Pointers rather than an index, as in rowInterleaved.
    uint16_t *out = current + 1;
    const uint16_t *above = aboveFrom<Rule>(previous, 1);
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
                    above = aboveFrom<Rule>(above, 1);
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
                above = aboveFrom<Rule>(above, static_cast<int32_t>(given));
            }
        }
    }
    uint16_t *const runsEnd = out + (end - out) / kRunSamples * kRunSamples;
    for (; out != runsEnd; out += kRunSamples, above = aboveFrom<Rule>(above, kRunSamples)) {
        ensureRunBits(ctx, bits);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            int32_t predicted = prediction<Rule>(left, above, k, k - 1);
            left = reconstruct(predicted, nextDifferenceUnchecked(ctx, bits, lookup, table));
            out[k] = static_cast<uint16_t>(left);
        }
    }
    for (; out != end; ++out, above = aboveFrom<Rule>(above, 1)) {
        int32_t predicted = prediction<Rule>(left, above, 0, -1);
        left = reconstruct(predicted, nextDifference(ctx, bits, lookup, table));
        *out = static_cast<uint16_t>(left);
    }
    ctx.bits = bits;
}

// Calls f(std::integral_constant<int, J>) for J = 0, 1, ..., so that f sees
// each place of a column or pair as a constant.
template <class F, int... J>
[[gnu::always_inline]] inline void forEachPlace(F &&f, std::integer_sequence<int, J...>) {
    (f(std::integral_constant<int, J>{}), ...);
}

// Columns (or pairs) of `groupSize` samples that make a whole number of
// runs: the refill check then comes every kRunSamples samples whatever the
// layout, right where the run before has used up the bits it checked for,
// so that it stays predictable.
constexpr int groupsPerBlock(int groupSize) {
    return groupSize % kRunSamples == 0 ? 1 : kRunSamples;
}

// Several components sampled 1x1, N of them (2..4), column after column.
// Every component keeps its left neighbour in a register rather than reading
// back the sample just stored.
template <int Rule, int N>
[[gnu::always_inline]] inline void rowInterleaved(DecoderContext &ctx, const ScanTables &tables,
                                                  uint16_t *current, const uint16_t *previous) {
    constexpr int32_t block = groupsPerBlock(N) * N;
    BitReader bits = ctx.bits;
    const int32_t samples = ctx.info.width * N;
    const int32_t base = Rule == kLeadRow ? leadRowBase(ctx.info) : 0;
    const HuffmanTable *table[N];
    const uint32_t *lookup = tables.lookup;
    int32_t left[N];
    for (int k = 0; k < N; ++k) {
        table[k] = tables.table[k];
        left[k] = reconstruct(firstColumnPrediction<Rule>(base, previous, k),
                              nextDifference(ctx, bits, *table[k]));
        current[k] = static_cast<uint16_t>(left[k]);
    }
    // Place j of a block, at out[j] (above it: above[j]). Checked: the
    // caller made sure of the bits; otherwise the sample checks for itself.
    auto decodeAt = [&](auto j, uint16_t *out, const uint16_t *above, bool checked)
        __attribute__((always_inline)) {
        constexpr int s = decltype(j)::value;
        constexpr int k = s % N;
        if constexpr (s % kRunSamples == 0) {
            if (checked) ensureRunBits(ctx, bits);
        }
        int32_t predicted = prediction<Rule>(left[k], above, s, s - N);
        const uint32_t *lookupOfK = lookup + k * kDifferenceLookupEntries;
        int32_t difference = checked ? nextDifferenceUnchecked(ctx, bits, lookupOfK, *table[k])
                                     : nextDifference(ctx, bits, lookupOfK, *table[k]);
        left[k] = reconstruct(predicted, difference);
        out[s] = static_cast<uint16_t>(left[k]);
    };
    // Pointers rather than an index, which the loop would step besides them.
    uint16_t *out = current + N;
    const uint16_t *above = aboveFrom<Rule>(previous, N);
    uint16_t *const runsEnd = out + (samples - N) / block * block;
    for (; out != runsEnd; out += block, above = aboveFrom<Rule>(above, block)) {
        forEachPlace(
            [&](auto j) __attribute__((always_inline)) { decodeAt(j, out, above, true); },
            std::make_integer_sequence<int, block>{});
    }
    // The last columns, fewer than a block, each sample with its own check.
    // Their left neighbours are read back, so that the loop above need not
    // keep its own anywhere but in registers.
    for (int k = 0; k < N; ++k) left[k] = out[k - N];
    const int32_t remaining = static_cast<int32_t>(current + samples - out);
    forEachPlace(
        [&](auto j) __attribute__((always_inline)) {
            if (decltype(j)::value < remaining) decodeAt(j, out, above, false);
        },
        std::make_integer_sequence<int, block>{});
    ctx.bits = bits;
}

// Pair layout: [first component, left][first component, right][component 1]
// ... [component N-1]; the other components are predicted on the grid of
// their own samples, pair to pair. Decoded in runs like rowInterleaved.
template <int Rule, int N>
[[gnu::always_inline]] inline void rowTwoSample(DecoderContext &ctx, const ScanTables &tables,
                                                uint16_t *current, const uint16_t *previous) {
    constexpr int32_t pairSize = N + 1;
    constexpr int32_t block = groupsPerBlock(pairSize) * pairSize;
    BitReader bits = ctx.bits;
    const int32_t samples = ((ctx.info.width + 1) / 2) * pairSize;
    const int32_t base = Rule == kLeadRow ? leadRowBase(ctx.info) : 0;
    // Table and left neighbour of each place in a pair; the first
    // component's two places share its table and pass the left value on.
    const HuffmanTable *table[pairSize];
    int32_t left[pairSize];
    const uint32_t *lookup = tables.lookup;
    table[0] = table[1] = tables.table[0];
    for (int k = 2; k < pairSize; ++k) table[k] = tables.table[k - 1];
    left[0] = reconstruct(firstColumnPrediction<Rule>(base, previous, 0),
                          nextDifference(ctx, bits, *table[0]));
    left[1] = reconstruct(prediction<Rule>(left[0], previous, 1, 0),
                          nextDifference(ctx, bits, *table[1]));
    for (int k = 2; k < pairSize; ++k) {
        left[k] = reconstruct(firstColumnPrediction<Rule>(base, previous, k),
                              nextDifference(ctx, bits, *table[k]));
    }
    for (int k = 0; k < pairSize; ++k) current[k] = static_cast<uint16_t>(left[k]);
    // Place j of a block, at out[j], as in rowInterleaved.
    auto decodeAt = [&](auto j, uint16_t *out, const uint16_t *above, bool checked)
        __attribute__((always_inline)) {
        constexpr int s = decltype(j)::value;
        constexpr int k = s % pairSize;
        if constexpr (s % kRunSamples == 0) {
            if (checked) ensureRunBits(ctx, bits);
        }
        int32_t predicted;
        if constexpr (k == 0) {
            // Left of it: the right sample of the pair before.
            predicted = prediction<Rule>(left[1], above, s, s - pairSize + 1);
        } else if constexpr (k == 1) {
            predicted = prediction<Rule>(left[0], above, s, s - 1);
        } else {
            predicted = prediction<Rule>(left[k], above, s, s - pairSize);
        }
        // Both places of the first component use its look-up.
        const uint32_t *lookupOfK = lookup + (k < 2 ? 0 : k - 1) * kDifferenceLookupEntries;
        int32_t difference = checked ? nextDifferenceUnchecked(ctx, bits, lookupOfK, *table[k])
                                     : nextDifference(ctx, bits, lookupOfK, *table[k]);
        left[k] = reconstruct(predicted, difference);
        out[s] = static_cast<uint16_t>(left[k]);
    };
    uint16_t *out = current + pairSize;
    const uint16_t *above = aboveFrom<Rule>(previous, pairSize);
    uint16_t *const runsEnd = out + (samples - pairSize) / block * block;
    for (; out != runsEnd; out += block, above = aboveFrom<Rule>(above, block)) {
        forEachPlace(
            [&](auto j) __attribute__((always_inline)) { decodeAt(j, out, above, true); },
            std::make_integer_sequence<int, block>{});
    }
    // The last pairs, fewer than a block, each sample with its own check,
    // after their left neighbours are read back, as in rowInterleaved.
    for (int k = 0; k < pairSize; ++k) left[k] = out[k - pairSize];
    const int32_t remaining = static_cast<int32_t>(current + samples - out);
    forEachPlace(
        [&](auto j) __attribute__((always_inline)) {
            if (decltype(j)::value < remaining) decodeAt(j, out, above, false);
        },
        std::make_integer_sequence<int, block>{});
    ctx.bits = bits;
}

// The row loops as types, so that each can be compiled twice below.
template <int Rule>
struct SingleRow {
    [[gnu::always_inline]] static void run(DecoderContext &ctx, const ScanTables &tables,
                                           uint16_t *current, const uint16_t *previous) {
        rowSingle<Rule>(ctx, tables, current, previous);
    }
};
template <int Rule, int N>
struct InterleavedRow {
    [[gnu::always_inline]] static void run(DecoderContext &ctx, const ScanTables &tables,
                                           uint16_t *current, const uint16_t *previous) {
        rowInterleaved<Rule, N>(ctx, tables, current, previous);
    }
};
template <int Rule, int N>
struct TwoSampleRow {
    [[gnu::always_inline]] static void run(DecoderContext &ctx, const ScanTables &tables,
                                           uint16_t *current, const uint16_t *previous) {
        rowTwoSample<Rule, N>(ctx, tables, current, previous);
    }
};

// Every loop exists for any x86-64 processor and, where the processor has
// them, with the BMI2 shifts: a sample shifts the bit buffer by two amounts
// from its look-up entry, which without them must each pass through CL.
template <class Row>
void onAnyProcessor(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                    const uint16_t *previous) {
    Row::run(ctx, tables, current, previous);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class Row>
[[gnu::target("bmi2")]] void withBmi2(DecoderContext &ctx, const ScanTables &tables,
                                      uint16_t *current, const uint16_t *previous) {
    Row::run(ctx, tables, current, previous);
}

template <class Row>
RowDecoder forProcessor() {
    return processorHasBmi2() ? withBmi2<Row> : onAnyProcessor<Row>;
}
#else
template <class Row>
RowDecoder forProcessor() {
    return onAnyProcessor<Row>;
}
#endif

template <int Rule, template <int, int> class Row>
RowDecoder forComponentCount(int32_t count) {
    // Ns is 1..4, and a one-component scan has the Single layout.
    switch (count) {
        case 2:
            return forProcessor<Row<Rule, 2>>();
        case 3:
            return forProcessor<Row<Rule, 3>>();
        default:
            return forProcessor<Row<Rule, 4>>();
    }
}

template <int Rule>
RowDecoder rowDecoderForLayout(RowLayout layout, int32_t componentCount) {
    switch (layout) {
        case RowLayout::Single:
            return forProcessor<SingleRow<Rule>>();
        case RowLayout::Interleaved:
            return forComponentCount<Rule, InterleavedRow>(componentCount);
        case RowLayout::TwoSample:
            return forComponentCount<Rule, TwoSampleRow>(componentCount);
    }
    return forProcessor<SingleRow<Rule>>();
}

}  // namespace

ScanTables scanTablesOf(DecoderContext &ctx) {
    const LosslessImageInfo &info = ctx.info;
    ScanTables tables;
    for (int i = 0; i < info.scanComponentCount; ++i) {
        const LosslessComponent *component = info.scanComponents[info.mcuOrder[i]];
        tables.table[i] = info.huffmanTables[component->tableId].get();
    }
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
    rowDecoderForLayout<kLeadRow>(ctx.layout, ctx.info.scanComponentCount)(ctx, tables, row,
                                                                           nullptr);
    if (ctx.info.restartRows != 0) --ctx.info.restartRowsLeft;
}

RowDecoder normalRowDecoderFor(const DecoderContext &ctx) {
    const int32_t n = ctx.info.scanComponentCount;
    switch (ctx.info.PSV) {
        case 0:
            return rowDecoderForLayout<0>(ctx.layout, n);
        case 1:
            return rowDecoderForLayout<1>(ctx.layout, n);
        case 2:
            return rowDecoderForLayout<2>(ctx.layout, n);
        case 3:
            return rowDecoderForLayout<3>(ctx.layout, n);
        case 4:
            return rowDecoderForLayout<4>(ctx.layout, n);
        case 5:
            return rowDecoderForLayout<5>(ctx.layout, n);
        case 6:
            return rowDecoderForLayout<6>(ctx.layout, n);
        case 7:
            return rowDecoderForLayout<7>(ctx.layout, n);
        default:
            return rowDecoderForLayout<kUndefinedPSV>(ctx.layout, n);
    }
}

void decodeScan(DecoderContext &ctx, ProgressCallback progress) {
    LosslessImageInfo &info = ctx.info;
    const ScanTables tables = scanTablesOf(ctx);
    const RowDecoder decodeNormalRow = normalRowDecoderFor(ctx);
    uint16_t *previous = ctx.mcuROW1.get();
    uint16_t *current = ctx.mcuROW2.get();

    decodeLeadRow(ctx, tables, previous);
    emitRow(ctx, previous);
    for (int32_t r = 1; r < info.height; ++r) {
        if (progress != nullptr) {
            progress(static_cast<int32_t>(int64_t{100} * r / info.height));
        }
        if (info.restartRows != 0 && info.restartRowsLeft == 0) {
            resyncAtRestart(ctx);
            decodeLeadRow(ctx, tables, current);
        } else {
            if (info.restartRows != 0) --info.restartRowsLeft;
            decodeNormalRow(ctx, tables, current, previous);
        }
        emitRow(ctx, current);
        std::swap(previous, current);
    }
}

}  // namespace zirconv::lossless
