#include "lossless/encoder/component_choice.h"

#include <algorithm>

#include "common/progress_report.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/component_scans.h"
#include "lossless/encoder/headers.h"
#include "lossless/encoder/scan.h"
#include "lossless/encoder/sizing_sink.h"

namespace zirconv::lossless {

namespace {

struct ScanCandidate {
    EncodeJob job;  // the component alone, with this predictor
    EncoderHuffmanTable table;
    uint64_t leastBytes = 0;  // DHT, SOS and coded rows without stuffing or padding
    uint64_t markerFFs = 0;   // 0xFF bytes of its DHT, SOS and restart markers
};

uint64_t intervalsOf(const EncodeJob &job) {
    return job.restartRows == 0
               ? 1
               : (static_cast<uint64_t>(job.height) + job.restartRows - 1) / job.restartRows;
}

ScanCandidate scanCandidateFor(const EncodeJob &job, int32_t k, int32_t predictor,
                               const PredictorHistograms &histograms) {
    ScanCandidate candidate;
    candidate.job = componentJob(job, k, predictor);
    const uint64_t *counts = histograms.of(predictor, k);
    if (job.fixedTable) {
        candidate.table = fixedHuffmanTable();
    } else {
        uint64_t histogram[kEncoderCategoryCount];
        std::copy(counts, counts + kEncoderCategoryCount, histogram);
        candidate.table = optimalHuffmanTable(histogram);
    }
    uint64_t bits = 0;
    for (int s = 0; s < kEncoderCategoryCount; ++s) {
        bits += counts[s] * (candidate.table.length[s] + (s < 16 ? static_cast<uint64_t>(s) : 0));
    }
    SizingSink headers;
    EncoderBitWriter writer(headers, 0);
    writeHuffmanTables(writer, {candidate.table});
    writeScanHeader(writer, candidate.job, k, 1, predictor, false);
    writer.finish();
    const uint64_t intervals = intervalsOf(job);
    candidate.leastBytes = headers.total() + (bits + 7) / 8 + 2 * (intervals - 1);
    candidate.markerFFs = headers.ffs() + (intervals - 1);
    return candidate;
}

// The scan's size, coded without output; kNoLimit once it is certain to
// exceed `limit`.
uint64_t scanSize(const ScanCandidate &candidate, int32_t k, uint64_t limit) {
    SizingSink sizing(candidate.leastBytes, candidate.markerFFs, limit);
    ProgressReport silent(nullptr, 1);
    EncoderBitWriter writer(sizing, largestCodedRow(candidate.job));
    writeComponentScan(writer, candidate.job, k, candidate.table, silent);
    if (!writer.finish()) return kNoLimit;
    return sizing.total();
}

// The bytes of the file around the scans: SOI, COM, SOF3, DRI and EOI.
uint64_t frameBytes(const EncodeJob &job) {
    SizingSink sizing;
    EncoderBitWriter writer(sizing, 0);
    writeFileStart(writer, job);
    writeRestartInterval(writer, job);
    writer.putMarker(0xD9);
    writer.finish();
    return sizing.total();
}

}  // namespace

ScanPerComponentPlan smallestScanPerComponent(const EncodeJob &job,
                                              const PredictorHistograms &histograms,
                                              uint64_t limit) {
    ScanPerComponentPlan plan;
    std::vector<std::vector<ScanCandidate>> candidates(static_cast<size_t>(job.components));
    uint64_t least = frameBytes(job);
    for (int32_t k = 0; k < job.components; ++k) {
        for (int32_t p = 1; p <= kPredictorCount; ++p) {
            candidates[k].push_back(scanCandidateFor(job, k, p, histograms));
        }
        std::stable_sort(candidates[k].begin(), candidates[k].end(),
                         [](const ScanCandidate &a, const ScanCandidate &b) {
                             return a.leastBytes < b.leastBytes;
                         });
        least += candidates[k][0].leastBytes;
    }
    // The interleaved file wins ties: it is the one more decoders read.
    if (least >= limit) return plan;

    // Each scan is sized against what is left of `limit` once the other
    // components take their sizes (exact ones before it, bounds after): a
    // scan past that cannot be in a smaller file.
    uint64_t rest = least - frameBytes(job);
    plan.bytes = frameBytes(job);
    for (int32_t k = 0; k < job.components; ++k) {
        const std::vector<ScanCandidate> &scans = candidates[k];
        rest -= scans[0].leastBytes;
        if (plan.bytes + rest + scans[0].leastBytes >= limit) return plan;
        const uint64_t budget = limit - 1 - plan.bytes - rest;
        size_t best = 0;
        uint64_t bestSize = scanSize(scans[0], k, budget);  // kNoLimit: past the budget
        for (size_t i = 1; i < scans.size(); ++i) {
            const uint64_t within = std::min(bestSize, budget);
            if (scans[i].leastBytes > within) break;  // sorted: no later one can win
            const int32_t predictor = scans[i].job.predictor;
            const int32_t bestPredictor = scans[best].job.predictor;
            const bool mayWin = scans[i].leastBytes < bestSize || predictor < bestPredictor;
            if (!mayWin) continue;
            const uint64_t size = scanSize(scans[i], k, within);
            if (size < bestSize || (size == bestSize && predictor < bestPredictor)) {
                best = i;
                bestSize = size;
            }
        }
        if (bestSize == kNoLimit) return plan;  // no scan of this component fits
        plan.bytes += bestSize;
        plan.predictors.push_back(scans[best].job.predictor);
        plan.tables.push_back(scans[best].table);
    }
    plan.smaller = plan.bytes < limit;
    return plan;
}

}  // namespace zirconv::lossless
