// A one-component scan with restart intervals decoded two intervals at a
// time, as two chains of look-ups side by side: each interval's data starts
// byte-aligned after its marker and its first row is predicted from the
// base, so the second chain starts where it must, with nothing to guess.
#pragma once

#include <cstdint>

#include "common/progress_report.h"
#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/row_decoder.h"

namespace zirconv::lossless {

// Whether decodeScanInIntervalPairs takes this scan: one component of full
// width with restart intervals (three at least), a defined predictor, and
// data the two-sample look-up leaves alone or predictor 1.
bool intervalPairsSuit(const DecoderContext &ctx, const ScanTables &tables);

// Decodes and delivers the scan's rows two restart intervals at a time, as
// far as the data allows (at least the last interval is left): the same
// rows, and the input and restart state the one-chain decoder reads on from
// at the next row.
void decodeScanInIntervalPairs(DecoderContext &ctx, const ScanTables &tables,
                               ProgressReport *progress);

// The same for a band of a scan cut at its restart markers: intervals
// [firstInterval, endInterval), the input at the marker before the first
// (or at the scan's start for interval 0), progress over the band's rows;
// as far as the data
// allows, leaving the rest of the band to the one-chain decoder. Takes only
// the scans intervalPairsSuit would, and does nothing for others.
void decodeBandIntervalPairs(DecoderContext &ctx, const ScanTables &tables,
                             ProgressReport *progress, int64_t firstInterval, int64_t endInterval);

}  // namespace zirconv::lossless
