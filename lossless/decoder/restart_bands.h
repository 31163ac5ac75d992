// Decoding a scan with restart markers on several threads. Every restart
// interval starts afresh: its first row is predicted from a fixed base and
// its data begins byte-aligned after its RSTn marker, so intervals can be
// decoded independently, each band of whole intervals on a thread of its
// own, straight into the caller's rows.
#pragma once

#include "common/progress_report.h"
#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/row_decoder.h"

namespace zirconv::lossless {

// Whether the caller allows threads and the scan can be split at its restart
// markers: full-precision output, input read in place from the caller's
// memory, at least two intervals and enough samples for threads to pay.
bool restartBandsSuit(const DecoderContext &ctx);

// Decodes and delivers every row of the scan, as decodeScan does, with the
// same results. Each band after the first finds the RSTn marker it starts at
// by counting the markers from the start of the scan's data: where the
// markers are not the RST0, RST1, ... that a sound scan has, or any band
// fails, nothing of the bands counts: false, with the decode put back at the
// start of the scan for the one-thread decode to run (and fail, or not,
// exactly as it does).
bool decodeScanInRestartBands(DecoderContext &ctx, const ScanTables &tables,
                              ProgressReport *progress);

}  // namespace zirconv::lossless
