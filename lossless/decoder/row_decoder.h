// Row-by-row reconstruction of a scan: the first row of the image and of
// every restart interval ("lead rows") is predicted from a fixed base and
// from the left only; every other row uses the scan's predictor, except in
// column 0, which is predicted from above.
#pragma once

#include <cstdint>

#include "common/progress_report.h"
#include "lossless/decoder/decoder_context.h"
#include "zirconv.h"

namespace zirconv::lossless {

// The Huffman table of each scan position, and their difference look-ups,
// scan position k at lookup + k * kDifferenceLookupEntries.
struct ScanTables {
    const HuffmanTable *table[4] = {};
    const uint32_t *lookup = nullptr;
    // The first component's differenceOffset.
    const int32_t *offsets = nullptr;
    // A one-component scan's two-sample look-up, where it pays; else null.
    const uint64_t *pairs = nullptr;
};

// For a scan of several components, places their look-ups side by side in
// ctx.scanLookup; for one component, builds ctx.pairLookup.
ScanTables scanTablesOf(DecoderContext &ctx);

// The prediction of a lead row's first sample: half the range of the
// transformed samples (0 when the point transform leaves no bits).
int32_t leadRowBase(const LosslessImageInfo &info);

// Decodes a lead row into `row`, then counts it against the restart interval.
void decodeLeadRow(DecoderContext &ctx, const ScanTables &tables, uint16_t *row);

// Decodes a row predicted from `previous` into `current`; a null `previous`
// makes it a lead row.
using RowDecoder = void (*)(DecoderContext &ctx, const ScanTables &tables, uint16_t *current,
                            const uint16_t *previous);
// The decoder for the scan's layout and PSV, chosen once per scan.
RowDecoder normalRowDecoderFor(const DecoderContext &ctx);

// Decodes and delivers every row of the scan, reporting progress before
// every row but the first.
void decodeScan(DecoderContext &ctx, ProgressReport *progress);

}  // namespace zirconv::lossless
