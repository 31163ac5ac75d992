#include "lossless/encoder/predictor_choice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/failure.h"
#include "common/progress_report.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/component_choice.h"
#include "lossless/encoder/component_scans.h"
#include "lossless/encoder/headers.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/predictor_histograms.h"
#include "lossless/encoder/scan.h"
#include "lossless/encoder/sizing_sink.h"

namespace zirconv::lossless {

namespace {

struct Candidate {
    EncodeJob job;  // the caller's, with this predictor
    std::vector<EncoderHuffmanTable> tables;
    uint64_t leastBytes = 0;  // the file without stuffing and interval padding
    uint64_t markerFFs = 0;   // 0xFF bytes of its headers, restart markers and EOI
};

Candidate candidateFor(const EncodeJob &job, int32_t predictor,
                       const PredictorHistograms &histograms) {
    Candidate candidate;
    candidate.job = job;
    candidate.job.predictor = predictor;
    if (job.fixedTable) {
        candidate.tables.push_back(fixedHuffmanTable());
    } else {
        for (int32_t k = 0; k < job.components; ++k) {
            uint64_t counts[kEncoderCategoryCount];
            std::copy(histograms.of(predictor, k),
                      histograms.of(predictor, k) + kEncoderCategoryCount, counts);
            candidate.tables.push_back(optimalHuffmanTable(counts));
        }
    }
    uint64_t bits = 0;
    for (int32_t k = 0; k < job.components; ++k) {
        const EncoderHuffmanTable &table =
            candidate.tables.size() == 1 ? candidate.tables[0] : candidate.tables[k];
        const uint64_t *counts = histograms.of(predictor, k);
        for (int s = 0; s < kEncoderCategoryCount; ++s) {
            const uint64_t extraBits = s < 16 ? static_cast<uint64_t>(s) : 0;
            bits += counts[s] * (table.length[s] + extraBits);
        }
    }
    const uint64_t intervals =
        job.restartRows == 0
            ? 1
            : (static_cast<uint64_t>(job.height) + job.restartRows - 1) / job.restartRows;
    SizingSink headers;
    EncoderBitWriter writer(headers, 0);
    writeEncoderHeaders(writer, candidate.job, candidate.tables);
    writer.finish();
    // Restart markers between the intervals, EOI after the last.
    candidate.leastBytes = headers.total() + (bits + 7) / 8 + 2 * (intervals - 1) + 2;
    candidate.markerFFs = headers.ffs() + (intervals - 1) + 1;
    return candidate;
}

// The candidate's file size, coded without output; kNoLimit as soon as it
// is certain to exceed `limit`.
uint64_t codedSize(const Candidate &candidate, uint64_t limit) {
    SizingSink sizing(candidate.leastBytes, candidate.markerFFs, limit);
    ProgressReport silent(nullptr, 1);
    if (!writeLosslessFile(candidate.job, candidate.tables, sizing, silent)) return kNoLimit;
    return sizing.total();
}

bool smaller(uint64_t size, int32_t predictor, uint64_t bestSize, int32_t bestPredictor) {
    return size < bestSize || (size == bestSize && predictor < bestPredictor);
}

// Writes the choice into the caller's options, each member only where the
// caller's size covers it.
void reportChoice(const EncodeJob &job, int32_t scans, const std::vector<int32_t> &predictors) {
    ZirConvLosslessEncodeOptions *report = job.report;
    if (report == nullptr) return;
    auto covers = [&job](size_t offset, size_t size) { return job.reportSize >= offset + size; };
    if (covers(offsetof(ZirConvLosslessEncodeOptions, chosenPredictor), sizeof(int32_t))) {
        report->chosenPredictor = predictors[0];
    }
    if (covers(offsetof(ZirConvLosslessEncodeOptions, chosenScans), sizeof(int32_t))) {
        report->chosenScans = scans;
    }
    if (covers(offsetof(ZirConvLosslessEncodeOptions, chosenComponentPredictors),
               sizeof report->chosenComponentPredictors)) {
        for (int32_t k = 0; k < 4; ++k) {
            report->chosenComponentPredictors[k] = k < job.components ? predictors[k] : 0;
        }
    }
}

void reportInterleaved(const EncodeJob &job, int32_t predictor) {
    reportChoice(job, 1, std::vector<int32_t>(static_cast<size_t>(job.components), predictor));
}

[[noreturn]] void outputRefused() {
    throw Failure(ZIRCONV_IO_ERROR, "the output refused a write");
}

}  // namespace

void encodeWithSmallestPredictor(const EncodeJob &job, EncoderByteSink &sink) {
    ProgressReport progress(job.progress, 2 * static_cast<uint64_t>(job.height));
    progress.at(0);

    // When every row starts an interval, or the image is one column wide,
    // no sample is predicted with the chosen predictor: all seven files code
    // the same differences, and predictor 1 is the lowest-numbered of equals.
    // (Separate scans may still stuff fewer bytes, so they are sized then.)
    if ((job.height == 1 || job.restartRows == 1 || job.width == 1) && !job.scanPerComponent) {
        EncodeJob first = job;
        first.predictor = 1;
        reportInterleaved(job, 1);
        const std::vector<EncoderHuffmanTable> tables = tablesForJob(first, progress);
        if (!writeLosslessFile(first, tables, sink, progress)) outputRefused();
        return;
    }

    const PredictorHistograms histograms = countEveryPredictor(job, progress);
    std::vector<Candidate> candidates;
    for (int32_t p = 1; p <= kPredictorCount; ++p) {
        candidates.push_back(candidateFor(job, p, histograms));
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate &a, const Candidate &b) { return a.leastBytes < b.leastBytes; });

    // Nothing has been put yet, so rewinding now only asks whether the
    // output could start over.
    CountingByteSink output(&sink);
    const bool rewindable = output.rewind();
    size_t best = 0;
    uint64_t bestSize = 0;
    if (rewindable) {
        if (!writeLosslessFile(candidates[0].job, candidates[0].tables, output, progress)) {
            outputRefused();
        }
        bestSize = output.total();
    } else {
        bestSize = codedSize(candidates[0], kNoLimit);
    }
    for (size_t i = 1; i < candidates.size(); ++i) {
        const Candidate &runnerUp = candidates[i];
        if (runnerUp.leastBytes > bestSize) break;  // sorted: no later one can win
        const int32_t bestPredictor = candidates[best].job.predictor;
        if (!smaller(runnerUp.leastBytes, runnerUp.job.predictor, bestSize, bestPredictor)) {
            continue;
        }
        // Only a size up to the leader's can win (equal when the runner-up
        // has the lower number).
        const uint64_t size = codedSize(runnerUp, bestSize);
        if (smaller(size, runnerUp.job.predictor, bestSize, bestPredictor)) {
            best = i;
            bestSize = size;
        }
    }

    if (job.scanPerComponent) {
        const ScanPerComponentPlan plan = smallestScanPerComponent(job, histograms, bestSize);
        if (plan.smaller) {
            reportChoice(job, job.components, plan.predictors);
            if (rewindable) output.rewind();
            // Each scan's rows count as steps of the writing half.
            const uint64_t rows = static_cast<uint64_t>(job.components) * job.height;
            progress.rescale(2 * rows, rows);
            if (!writeScanPerComponentFile(job, plan.predictors, plan.tables, output, progress)) {
                outputRefused();
            }
            return;
        }
    }

    reportInterleaved(job, candidates[best].job.predictor);
    if (rewindable && best == 0) return;
    if (rewindable) output.rewind();
    if (!writeLosslessFile(candidates[best].job, candidates[best].tables, output, progress)) {
        outputRefused();
    }
    return;
}

}  // namespace zirconv::lossless
