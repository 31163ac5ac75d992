#include "lossless/encoder/predictor_choice.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/headers.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/predictor_histograms.h"
#include "lossless/encoder/progress_report.h"
#include "lossless/encoder/scan.h"

namespace zirconv::lossless {

namespace {

struct Candidate {
    EncodeJob job;  // the caller's, with this predictor
    std::vector<EncoderHuffmanTable> tables;
    uint64_t leastBytes = 0;  // the file without stuffing and interval padding
};

uint64_t headerBytes(const EncodeJob &job, const std::vector<EncoderHuffmanTable> &tables) {
    CountingByteSink counter;
    EncoderBitWriter writer(counter, 0);
    writeEncoderHeaders(writer, job, tables);
    writer.finish();
    return counter.total();
}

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
    // Restart markers between the intervals, EOI after the last.
    candidate.leastBytes =
        headerBytes(candidate.job, candidate.tables) + (bits + 7) / 8 + 2 * (intervals - 1) + 2;
    return candidate;
}

// The candidate's file size, coded without output.
uint64_t codedSize(const Candidate &candidate) {
    CountingByteSink counter;
    ProgressReport silent(nullptr, 1);
    writeLosslessFile(candidate.job, candidate.tables, counter, silent);
    return counter.total();
}

bool smaller(uint64_t size, int32_t predictor, uint64_t bestSize, int32_t bestPredictor) {
    return size < bestSize || (size == bestSize && predictor < bestPredictor);
}

}  // namespace

ZirConvStatus encodeWithSmallestPredictor(const EncodeJob &job, EncoderByteSink &sink,
                                          std::string &why) {
    ProgressReport progress(job.progress, 2 * static_cast<uint64_t>(job.height));
    progress.at(0);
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
            why = "the output refused a write";
            return ZIRCONV_IO_ERROR;
        }
        bestSize = output.total();
    } else {
        bestSize = codedSize(candidates[0]);
    }
    for (size_t i = 1; i < candidates.size(); ++i) {
        const Candidate &runnerUp = candidates[i];
        if (runnerUp.leastBytes > bestSize) break;  // sorted: no later one can win
        if (!smaller(runnerUp.leastBytes, runnerUp.job.predictor, bestSize,
                     candidates[best].job.predictor)) {
            continue;
        }
        const uint64_t size = codedSize(runnerUp);
        if (smaller(size, runnerUp.job.predictor, bestSize, candidates[best].job.predictor)) {
            best = i;
            bestSize = size;
        }
    }

    if (job.report != nullptr) job.report->chosenPredictor = candidates[best].job.predictor;
    if (rewindable && best == 0) return ZIRCONV_OK;
    if (rewindable) output.rewind();
    if (!writeLosslessFile(candidates[best].job, candidates[best].tables, output, progress)) {
        why = "the output refused a write";
        return ZIRCONV_IO_ERROR;
    }
    return ZIRCONV_OK;
}

}  // namespace zirconv::lossless
