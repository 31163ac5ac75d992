// Files of one scan per component: each component coded alone, with its own
// predictor and table. SOI, COM, SOF3 of all components and DRI come first,
// then for each component a DHT of its table, its SOS and its coded rows
// (restart markers counted from 0 again in each scan), and EOI. The
// differences of a component are the same as in an interleaved scan with
// its predictor, so the histograms of one predict the other.
#pragma once

#include <vector>

#include "common/progress_report.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/byte_sink.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/job.h"

namespace zirconv::lossless {

// Component k of the job as a one-component job of its own, coded with
// `predictor`.
EncodeJob componentJob(const EncodeJob &job, int32_t k, int32_t predictor);

// One component's scan: its DHT, SOS and coded rows (no EOI); a step per
// row. `component` is componentJob's result for component k.
void writeComponentScan(EncoderBitWriter &writer, const EncodeJob &component, int32_t k,
                        const EncoderHuffmanTable &table, ProgressReport &progress);

// The whole file; `predictors` and `tables` hold one entry per component.
// False when the sink refused a piece.
bool writeScanPerComponentFile(const EncodeJob &job, const std::vector<int32_t> &predictors,
                               const std::vector<EncoderHuffmanTable> &tables,
                               EncoderByteSink &sink, ProgressReport &progress);

}  // namespace zirconv::lossless
