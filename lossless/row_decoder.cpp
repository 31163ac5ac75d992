// The row loops. Each layout has its own loop, and the normal-row loops are
// instantiated per predictor, so the per-sample work is a table look-up, an
// add and a store, with no decision that the row already settled.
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

// The first sample of a lead row is predicted from half the range of the
// transformed samples. A point transform that leaves no bits gives base 0.
int32_t leadRowBase(const LosslessImageInfo &info) {
    int bits = info.precision - info.pointTransform;
    return bits > 0 ? (1 << (bits - 1)) : 0;
}

void leadRowSingle(DecoderContext &ctx, const ScanTables &tables, uint16_t *row) {
    BitReader bits = ctx.bits;
    const HuffmanTable &table = *tables.table[0];
    const int32_t width = ctx.info.width;
    int32_t left = reconstruct(leadRowBase(ctx.info), nextDifference(ctx, bits, table));
    row[0] = static_cast<uint16_t>(left);
    int32_t c = 1;
    for (; c + kRunSamples <= width; c += kRunSamples) {
        ensureRunBits(ctx, bits);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            left = reconstruct(left, nextDifferenceUnchecked(ctx, bits, table));
            row[c + k] = static_cast<uint16_t>(left);
        }
    }
    for (; c < width; ++c) {
        left = reconstruct(left, nextDifference(ctx, bits, table));
        row[c] = static_cast<uint16_t>(left);
    }
    ctx.bits = bits;
}

void leadRowInterleaved(DecoderContext &ctx, const ScanTables &tables, uint16_t *row) {
    BitReader bits = ctx.bits;
    const int32_t n = ctx.info.scanComponentCount;
    const int32_t samples = ctx.info.width * n;
    const int32_t base = leadRowBase(ctx.info);
    for (int32_t i = 0; i < n; ++i) row[i] = reconstruct(base, nextDifference(ctx, bits, *tables.table[i]));
    for (int32_t at = n; at < samples; at += n) {
        for (int32_t i = 0; i < n; ++i) {
            row[at + i] = reconstruct(row[at + i - n], nextDifference(ctx, bits, *tables.table[i]));
        }
    }
    ctx.bits = bits;
}

// Pair layout: [first component, left][first component, right][component 1]
// ... [component n-1]; the other components are predicted on the grid of
// their own samples, pair to pair.
void leadRowTwoSample(DecoderContext &ctx, const ScanTables &tables, uint16_t *row) {
    BitReader bits = ctx.bits;
    const int32_t n = ctx.info.scanComponentCount;
    const int32_t pairSize = n + 1;
    const int32_t samples = ((ctx.info.width + 1) / 2) * pairSize;
    const int32_t base = leadRowBase(ctx.info);
    const HuffmanTable &first = *tables.table[0];
    row[0] = reconstruct(base, nextDifference(ctx, bits, first));
    row[1] = reconstruct(row[0], nextDifference(ctx, bits, first));
    for (int32_t i = 1; i < n; ++i) row[1 + i] = reconstruct(base, nextDifference(ctx, bits, *tables.table[i]));
    for (int32_t at = pairSize; at < samples; at += pairSize) {
        row[at] = reconstruct(row[at - pairSize + 1], nextDifference(ctx, bits, first));
        row[at + 1] = reconstruct(row[at], nextDifference(ctx, bits, first));
        for (int32_t i = 1; i < n; ++i) {
            row[at + 1 + i] = reconstruct(row[at + 1 + i - pairSize], nextDifference(ctx, bits, *tables.table[i]));
        }
    }
    ctx.bits = bits;
}

template <int PSV>
void normalRowSingle(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                     const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const HuffmanTable &table = *tables.table[0];
    const int32_t width = ctx.info.width;
    int32_t left = reconstruct(previous[0], nextDifference(ctx, bits, table));
    current[0] = static_cast<uint16_t>(left);
    int32_t c = 1;
    for (; c + kRunSamples <= width; c += kRunSamples) {
        ensureRunBits(ctx, bits);
#pragma GCC unroll 3
        for (int k = 0; k < kRunSamples; ++k) {
            int32_t prediction = predict<PSV>(left, previous[c + k], previous[c + k - 1]);
            left = reconstruct(prediction, nextDifferenceUnchecked(ctx, bits, table));
            current[c + k] = static_cast<uint16_t>(left);
        }
    }
    for (; c < width; ++c) {
        int32_t prediction = predict<PSV>(left, previous[c], previous[c - 1]);
        left = reconstruct(prediction, nextDifference(ctx, bits, table));
        current[c] = static_cast<uint16_t>(left);
    }
    ctx.bits = bits;
}

template <int PSV>
void normalRowInterleaved(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                          const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const int32_t n = ctx.info.scanComponentCount;
    const int32_t samples = ctx.info.width * n;
    for (int32_t i = 0; i < n; ++i) {
        current[i] = reconstruct(previous[i], nextDifference(ctx, bits, *tables.table[i]));
    }
    for (int32_t at = n; at < samples; at += n) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t s = at + i;
            int32_t prediction = predict<PSV>(current[s - n], previous[s], previous[s - n]);
            current[s] = reconstruct(prediction, nextDifference(ctx, bits, *tables.table[i]));
        }
    }
    ctx.bits = bits;
}

template <int PSV>
void normalRowTwoSample(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                        const uint16_t *previous) {
    BitReader bits = ctx.bits;
    const int32_t n = ctx.info.scanComponentCount;
    const int32_t pairSize = n + 1;
    const int32_t samples = ((ctx.info.width + 1) / 2) * pairSize;
    const HuffmanTable &first = *tables.table[0];
    current[0] = reconstruct(previous[0], nextDifference(ctx, bits, first));
    int32_t prediction = predict<PSV>(current[0], previous[1], previous[0]);
    current[1] = reconstruct(prediction, nextDifference(ctx, bits, first));
    for (int32_t i = 1; i < n; ++i) {
        current[1 + i] = reconstruct(previous[1 + i], nextDifference(ctx, bits, *tables.table[i]));
    }
    for (int32_t at = pairSize; at < samples; at += pairSize) {
        const int32_t left = at - pairSize + 1;  // right sample of the pair before
        prediction = predict<PSV>(current[left], previous[at], previous[left]);
        current[at] = reconstruct(prediction, nextDifference(ctx, bits, first));
        prediction = predict<PSV>(current[at], previous[at + 1], previous[at]);
        current[at + 1] = reconstruct(prediction, nextDifference(ctx, bits, first));
        for (int32_t i = 1; i < n; ++i) {
            int32_t s = at + 1 + i;
            prediction = predict<PSV>(current[s - pairSize], previous[s], previous[s - pairSize]);
            current[s] = reconstruct(prediction, nextDifference(ctx, bits, *tables.table[i]));
        }
    }
    ctx.bits = bits;
}

template <int PSV>
NormalRowDecoder rowDecoderForLayout(RowLayout layout) {
    switch (layout) {
        case RowLayout::Single: return normalRowSingle<PSV>;
        case RowLayout::Interleaved: return normalRowInterleaved<PSV>;
        case RowLayout::TwoSample: return normalRowTwoSample<PSV>;
    }
    return normalRowSingle<PSV>;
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
    switch (ctx.layout) {
        case RowLayout::Single: leadRowSingle(ctx, tables, row); break;
        case RowLayout::Interleaved: leadRowInterleaved(ctx, tables, row); break;
        case RowLayout::TwoSample: leadRowTwoSample(ctx, tables, row); break;
    }
    if (ctx.info.restartRows != 0) --ctx.info.restartRowsLeft;
}

NormalRowDecoder normalRowDecoderFor(const DecoderContext &ctx) {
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
    const NormalRowDecoder decodeNormalRow = normalRowDecoderFor(ctx);
    uint16_t *previous = ctx.mcuROW1.get();
    uint16_t *current = ctx.mcuROW2.get();

    decodeLeadRow(ctx, tables, previous);
    emitRow(ctx, previous);
    for (int32_t r = 1; r < info.height; ++r) {
        if (progress != nullptr) {
            progress(static_cast<int32_t>(int64_t{100} * r / info.height));
        }
        bool leadRow = false;
        if (info.restartRows != 0) {
            if (info.restartRowsLeft == 0) {
                resyncAtRestart(ctx);
                leadRow = true;
            } else {
                --info.restartRowsLeft;
            }
        }
        if (leadRow) {
            decodeLeadRow(ctx, tables, current);
        } else {
            decodeNormalRow(ctx, tables, current, previous);
        }
        emitRow(ctx, current);
        std::swap(previous, current);
    }
}

}  // namespace zirconv::lossless
