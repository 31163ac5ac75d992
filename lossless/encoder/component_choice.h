// The smallest file of one scan per component: each component's scan is
// independent of the others (it starts and ends on a byte), so the smallest
// file takes for each component the predictor whose scan is the smallest,
// the lowest-numbered among equals. As for the interleaved scan, each
// scan's size without stuffed bytes comes from the histograms; the scans
// whose bound does not exceed the best true size are coded without output.
#pragma once

#include <cstdint>
#include <vector>

#include "lossless/encoder/huffman.h"
#include "lossless/encoder/job.h"
#include "lossless/encoder/predictor_histograms.h"

namespace zirconv::lossless {

struct ScanPerComponentPlan {
    bool smaller = false;  // the file beats `limit`; the rest is then filled in
    uint64_t bytes = 0;
    std::vector<int32_t> predictors;  // per component
    std::vector<EncoderHuffmanTable> tables;
};

// The smallest file of one scan per component, when it is smaller than
// `limit` bytes (the best interleaved file's size).
ScanPerComponentPlan smallestScanPerComponent(const EncodeJob &job,
                                              const PredictorHistograms &histograms,
                                              uint64_t limit);

}  // namespace zirconv::lossless
