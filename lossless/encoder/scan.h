// The encoder: checks the samples' range, gathers the category histograms
// (first pass, unless the fixed table is asked for), then writes the headers,
// the coded rows with their restart markers, and EOI (second pass). With the
// automatic predictor the choice (predictor_choice.h) comes first.
#pragma once

#include <string>
#include <vector>

#include "common/progress_report.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/byte_sink.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/job.h"
#include "lossless/encoder/row_coding.h"
#include "zirconv.h"

namespace zirconv::lossless {

// Encodes the job into `sink`. Throws a Failure: ZIRCONV_SAMPLE_OUT_OF_RANGE
// (nothing written) or ZIRCONV_IO_ERROR (the sink refused a piece); memory
// exhaustion as std::bad_alloc.
void encodeLosslessJpeg(const EncodeJob &job, EncoderByteSink &sink);

// The tables for the job's predictor: the fixed table, or one optimal table
// per component from a pass over the differences (a step per row), its rows
// shared among up to job.threads threads.
std::vector<EncoderHuffmanTable> tablesForJob(const EncodeJob &job, ProgressReport &progress);

// The coded rows of one scan of the job (all its components, interleaved):
// restart markers between intervals, the last byte padded; a step per row.
// With job.threads above 1 the rows are shared among threads
// (banded_scan.h). Stops early once the writer has failed.
void writeScanData(EncoderBitWriter &writer, const EncodeJob &job,
                   const std::vector<EncoderHuffmanTable> &tables, ProgressReport &progress);

// The whole file with the job's predictor and these tables (one per
// component, or one for all): headers, coded rows with their restart
// markers, EOI; a step per row. False when the sink refused a piece.
bool writeLosslessFile(const EncodeJob &job, const std::vector<EncoderHuffmanTable> &tables,
                       EncoderByteSink &sink, ProgressReport &progress);

}  // namespace zirconv::lossless
