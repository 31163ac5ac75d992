// The magnitude-category histograms of all seven predictors, per component,
// from one pass over the samples: what sizes each predictor's file without
// coding it. Each histogram is exactly the one the encoder's own pass would
// gather with that predictor (the first row of every restart interval and
// the first column are predicted alike whatever the predictor).
#pragma once

#include <cstdint>
#include <vector>

#include "common/progress_report.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/job.h"

namespace zirconv::lossless {

constexpr int kPredictorCount = 7;  // predictors 1 to 7

class PredictorHistograms {
public:
    explicit PredictorHistograms(int32_t components)
        : components_(components),
          counts_(static_cast<size_t>(kPredictorCount) * components * kEncoderCategoryCount) {}

    // The kEncoderCategoryCount counts of predictor 1..7, component k.
    uint64_t *of(int32_t predictor, int32_t k) {
        return &counts_[(static_cast<size_t>(predictor - 1) * components_ + k) *
                        kEncoderCategoryCount];
    }
    const uint64_t *of(int32_t predictor, int32_t k) const {
        return &counts_[(static_cast<size_t>(predictor - 1) * components_ + k) *
                        kEncoderCategoryCount];
    }
    int32_t components() const { return components_; }

    // Adds the counts of other rows of the same image.
    void add(const PredictorHistograms &other) {
        for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    }

private:
    int32_t components_;
    std::vector<uint64_t> counts_;
};

// One pass over the job's samples, a progress step per row, its rows shared
// among up to job.threads threads; the job's own predictor plays no part.
PredictorHistograms countEveryPredictor(const EncodeJob &job, ProgressReport &progress);

}  // namespace zirconv::lossless
