// What has to be settled between the scan header and the first row: the
// sampling factors and row layout, the row buffers, the Huffman tables of the
// scan's components and the restart countdown.
#include <new>

#include "lossless/error_hook.h"
#include "lossless/huffman_tables.h"

namespace zirconv::lossless {

namespace {

bool isTwoSampleScan(const LosslessImageInfo &info) {
    return info.scanComponentCount > 1 && info.scanComponents[0]->horizontalSampling == 2;
}

// An interleaved scan is decoded in one of two MCU shapes: one sample of
// every component (all 1x1), or two samples of the first component and one
// of each other (2x1, then 1x1). Any other combination would be read in the
// wrong order, so it is refused rather than decoded into wrong pixels.
bool interleavedSamplingSupported(const LosslessImageInfo &info) {
    bool allOne = true;
    bool othersOne = true;
    for (int i = 0; i < info.scanComponentCount; ++i) {
        bool one = info.scanComponents[i]->horizontalSampling == 1;
        allOne = allOne && one;
        if (i > 0) othersOne = othersOne && one;
    }
    return allOne || (info.scanComponents[0]->horizontalSampling == 2 && othersOne);
}

std::unique_ptr<uint16_t[]> allocateRow(int32_t samples, const char *failure) {
    std::unique_ptr<uint16_t[]> row(new (std::nothrow) uint16_t[static_cast<size_t>(samples)]());
    if (!row) errorHook("%s", failure);
    return row;
}

}  // namespace

void setUpRows(DecoderContext &ctx) {
    LosslessImageInfo &info = ctx.info;
    for (const LosslessComponent &component : info.components) {
        bool horizontalKnown = component.horizontalSampling == 1 || component.horizontalSampling == 2;
        if (!horizontalKnown || component.verticalSampling != 1) {
            errorHook("Error: Unknown Sampling factor(s)\n");
        }
    }
    int count = info.scanComponentCount;
    if (count > 1 && !interleavedSamplingSupported(info)) {
        errorHook("Error: Unknown Sampling factor(s)\n");
    }
    if (count > 4) errorHook("Too many components for interleaved scan");
    for (int i = 0; i < count; ++i) info.mcuOrder[i] = static_cast<int16_t>(i);

    int32_t rowSamples;  // in one row buffer
    // A one-component scan is not interleaved: its MCU is one sample whatever
    // the component's sampling factor, so H = 2 reads exactly like H = 1.
    if (count == 1) {
        ctx.layout = RowLayout::Single;
        rowSamples = info.width;
    } else if (isTwoSampleScan(info)) {
        // An odd width still has a whole last pair; its second sample is
        // decoded and never shown.
        ctx.layout = RowLayout::TwoSample;
        rowSamples = ((info.width + 1) / 2) * (count + 1);
    } else {
        ctx.layout = RowLayout::Interleaved;
        rowSamples = info.width * count;
    }
    ctx.mcuROW1 = allocateRow(rowSamples, "Not enough memory for mcuROW1\n");
    ctx.mcuROW2 = allocateRow(rowSamples, "Not enough memory for mcuROW2\n");
}

void prepareScan(DecoderContext &ctx) {
    LosslessImageInfo &info = ctx.info;
    for (int j = 0; j < info.scanComponentCount; ++j) {
        int t = info.scanComponents[j]->tableId;
        if (t > 3 || !info.huffmanTables[t]) errorHook("Error: Use of undefined Huffman table\n");
        buildDecodingTables(*info.huffmanTables[t]);
    }
    info.nextRestartIndex = 0;
    // Restarts are handled at row boundaries. A row holds one MCU per column,
    // except in a two-sample scan, where an MCU covers two columns.
    int32_t mcusPerRow = isTwoSampleScan(info) ? (info.width + 1) / 2 : info.width;
    info.restartRows = info.restartInterval / mcusPerRow;
    info.restartRowsLeft = info.restartRows;
}

}  // namespace zirconv::lossless
