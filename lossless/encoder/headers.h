// The marker segments of an encoded file before its coded data: SOI, COM,
// SOF3, DHT, DRI and SOS, for one interleaved scan of every component, each
// component sampled 1 x 1; and the same segments one by one, for a file of
// one scan per component.
#pragma once

#include <vector>

#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/job.h"

namespace zirconv::lossless {

// `tables` holds one table per component, or a single table all share.
// The pieces below, in this order: file start, tables, restart interval,
// scan header.
void writeEncoderHeaders(EncoderBitWriter &writer, const EncodeJob &job,
                         const std::vector<EncoderHuffmanTable> &tables);

// SOI, COM when there is a comment, SOF3 of every component.
void writeFileStart(EncoderBitWriter &writer, const EncodeJob &job);
// One DHT segment defining tables 0, 1, ... as given.
void writeHuffmanTables(EncoderBitWriter &writer, const std::vector<EncoderHuffmanTable> &tables);
// DRI when the job asks for restart markers.
void writeRestartInterval(EncoderBitWriter &writer, const EncodeJob &job);
// SOS of `componentCount` components from `firstComponent` on, with table 0
// for all or table i for the i-th.
void writeScanHeader(EncoderBitWriter &writer, const EncodeJob &job, int32_t firstComponent,
                     int32_t componentCount, int32_t predictor, bool tablePerComponent);

}  // namespace zirconv::lossless
