// The row loops. Each layout has its own loop, instantiated per predictor and
// once more for lead rows, so the per-sample work is a table look-up, an add
// and a store, with no decision that the row already settled.
//
// The bit reader is copied into a local for the length of a row, so that it
// lives in registers, and written back at the end of the row.
#include "lossless/row_decoder.h"

#include <utility>

#include "lossless/bit_reader.h"
#include "lossless/entropy_decoder.h"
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
[[gnu::always_inline]] inline int32_t firstColumnPrediction([[maybe_unused]] int32_t base,
                                                            [[maybe_unused]] const uint16_t *previous,
                                                            [[maybe_unused]] int32_t above) {
    if constexpr (Rule == kLeadRow) return base;
    else return previous[above];
}

// Prediction of any other sample, from its left neighbour `left` and the
// samples previous[above] and previous[aboveLeft].
template <int Rule>
[[gnu::always_inline]] inline int32_t prediction(int32_t left, [[maybe_unused]] const uint16_t *previous,
                                                 [[maybe_unused]] int32_t above,
                                                 [[maybe_unused]] int32_t aboveLeft) {
    if constexpr (Rule == kLeadRow) return left;
    else return predict<Rule>(left, previous[above], previous[aboveLeft]);
}

template <int Rule>
void rowSingle(DecoderContext &ctx, const ScanTables &tables, uint16_t *current, const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const HuffmanTable &table = *tables.table[0];
    const int32_t width = ctx.info.width;
    const int32_t base = Rule == kLeadRow ? leadRowBase(ctx.info) : 0;
    int32_t left = reconstruct(firstColumnPrediction<Rule>(base, previous, 0),
                               nextDifference(ctx, bits, table));
    current[0] = static_cast<uint16_t>(left);
    int32_t c = 1;
    for (; c + kRunSamples <= width; c += kRunSamples) {
        ensureRunBits(ctx, bits);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            int32_t predicted = prediction<Rule>(left, previous, c + k, c + k - 1);
            left = reconstruct(predicted, nextDifferenceUnchecked(ctx, bits, table));
            current[c + k] = static_cast<uint16_t>(left);
        }
    }
    for (; c < width; ++c) {
        int32_t predicted = prediction<Rule>(left, previous, c, c - 1);
        left = reconstruct(predicted, nextDifference(ctx, bits, table));
        current[c] = static_cast<uint16_t>(left);
    }
    ctx.bits = bits;
}

template <int Rule>
void rowInterleaved(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                    const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const int32_t n = ctx.info.scanComponentCount;
    const int32_t samples = ctx.info.width * n;
    const int32_t base = Rule == kLeadRow ? leadRowBase(ctx.info) : 0;
    for (int32_t i = 0; i < n; ++i) {
        current[i] = reconstruct(firstColumnPrediction<Rule>(base, previous, i),
                                 nextDifference(ctx, bits, *tables.table[i]));
    }
    for (int32_t at = n; at < samples; at += n) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t s = at + i;
            int32_t predicted = prediction<Rule>(current[s - n], previous, s, s - n);
            current[s] = reconstruct(predicted, nextDifference(ctx, bits, *tables.table[i]));
        }
    }
    ctx.bits = bits;
}

// Pair layout: [first component, left][first component, right][component 1]
// ... [component n-1]; the other components are predicted on the grid of
// their own samples, pair to pair.
template <int Rule>
void rowTwoSample(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                  const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const int32_t n = ctx.info.scanComponentCount;
    const int32_t pairSize = n + 1;
    const int32_t samples = ((ctx.info.width + 1) / 2) * pairSize;
    const int32_t base = Rule == kLeadRow ? leadRowBase(ctx.info) : 0;
    const HuffmanTable &first = *tables.table[0];
    current[0] = reconstruct(firstColumnPrediction<Rule>(base, previous, 0), nextDifference(ctx, bits, first));
    current[1] = reconstruct(prediction<Rule>(current[0], previous, 1, 0), nextDifference(ctx, bits, first));
    for (int32_t i = 1; i < n; ++i) {
        current[1 + i] = reconstruct(firstColumnPrediction<Rule>(base, previous, 1 + i),
                                     nextDifference(ctx, bits, *tables.table[i]));
    }
    for (int32_t at = pairSize; at < samples; at += pairSize) {
        const int32_t left = at - pairSize + 1;  // right sample of the pair before
        current[at] = reconstruct(prediction<Rule>(current[left], previous, at, left),
                                  nextDifference(ctx, bits, first));
        current[at + 1] = reconstruct(prediction<Rule>(current[at], previous, at + 1, at),
                                      nextDifference(ctx, bits, first));
        for (int32_t i = 1; i < n; ++i) {
            int32_t s = at + 1 + i;
            current[s] = reconstruct(prediction<Rule>(current[s - pairSize], previous, s, s - pairSize),
                                     nextDifference(ctx, bits, *tables.table[i]));
        }
    }
    ctx.bits = bits;
}

template <int Rule>
RowDecoder rowDecoderForLayout(RowLayout layout) {
    switch (layout) {
        case RowLayout::Single: return rowSingle<Rule>;
        case RowLayout::Interleaved: return rowInterleaved<Rule>;
        case RowLayout::TwoSample: return rowTwoSample<Rule>;
    }
    return rowSingle<Rule>;
}

}  // namespace

ScanTables scanTablesOf(const LosslessImageInfo &info) {
    ScanTables tables;
    for (int i = 0; i < info.scanComponentCount; ++i) {
        const LosslessComponent *component = info.scanComponents[info.mcuOrder[i]];
        tables.table[i] = info.huffmanTables[component->tableId].get();
    }
    return tables;
}

void decodeLeadRow(DecoderContext &ctx, const ScanTables &tables, uint16_t *row) {
    rowDecoderForLayout<kLeadRow>(ctx.layout)(ctx, tables, row, nullptr);
    if (ctx.info.restartRows != 0) --ctx.info.restartRowsLeft;
}

RowDecoder normalRowDecoderFor(const DecoderContext &ctx) {
    switch (ctx.info.PSV) {
        case 0: return rowDecoderForLayout<0>(ctx.layout);
        case 1: return rowDecoderForLayout<1>(ctx.layout);
        case 2: return rowDecoderForLayout<2>(ctx.layout);
        case 3: return rowDecoderForLayout<3>(ctx.layout);
        case 4: return rowDecoderForLayout<4>(ctx.layout);
        case 5: return rowDecoderForLayout<5>(ctx.layout);
        case 6: return rowDecoderForLayout<6>(ctx.layout);
        case 7: return rowDecoderForLayout<7>(ctx.layout);
        default: return rowDecoderForLayout<kUndefinedPSV>(ctx.layout);
    }
}

void decodeScan(DecoderContext &ctx, ProgressCallback progress) {
    LosslessImageInfo &info = ctx.info;
    const ScanTables tables = scanTablesOf(info);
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
