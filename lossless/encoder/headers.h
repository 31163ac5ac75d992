// The marker segments of an encoded file before its coded data: SOI, COM,
// SOF3, DHT, DRI and SOS, for one interleaved scan of every component, each
// component sampled 1 x 1.
#pragma once

#include <vector>

#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/job.h"

namespace zirconv::lossless {

// `tables` holds one table per component, or a single table all share.
void writeEncoderHeaders(EncoderBitWriter &writer, const EncodeJob &job,
                         const std::vector<EncoderHuffmanTable> &tables);

}  // namespace zirconv::lossless
