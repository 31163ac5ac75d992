// The coded rows of one scan shared among threads, the file the same to the
// bit as from one thread.
//
// The first band is coded on the caller's thread straight into the file's
// writer. Every later band is coded on a thread of its own into memory, then
// joined on the caller's thread in band order:
// - the rows before the band's first restart interval edge (all of them
//   without restart markers) continue the bits of the band before, at a bit
//   position known only once that band is coded; they are coded unstuffed,
//   as whole words and the few bits after them, and the join puts them
//   through the writer's cursor, which stuffs them where they land;
// - from an interval edge on, the data starts on a byte after its restart
//   marker and is coded as the file has it; the join pads the writer to the
//   byte, copies the bytes and takes over the bits still pending.
// Bands are laid on interval edges where there are enough intervals, so
// that with restart markers the join is mostly copying.
//
// The sizing passes of the automatic choices come here too: a size past its
// limit stops the first band, or the join, as soon as it shows, but the
// later bands are coded to their end regardless.
//
// Beyond a one-thread encode this takes, per later band, its coded data
// (together at most about the scan's coded size) in pieces that may hold as
// much again plus 1 MiB (see chunked_bytes.h; only what is written is
// touched), a writer buffer of 64 KiB and a few rows. The data is held until
// joined, so an output that is written in pieces (a descriptor, a stream)
// receives the later bands only after they are all coded.
#pragma once

#include <vector>

#include "common/progress_report.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/category_codes.h"
#include "lossless/encoder/job.h"
#include "lossless/encoder/row_bands.h"

namespace zirconv::lossless {

// Rows of the job in `bands` (codingBands, more than one), the last byte
// padded; a progress step per row of the scan, from the caller's thread.
// Stops early once the writer has failed.
void writeBandedScanData(EncoderBitWriter &writer, const EncodeJob &job,
                         const std::vector<CategoryCodes> &codes, const std::vector<RowBand> &bands,
                         ProgressReport &progress);

}  // namespace zirconv::lossless
