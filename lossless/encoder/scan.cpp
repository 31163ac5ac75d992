/*
 * Turns a job into a finished file by walking the rows up to twice. The first walk counts
 * difference categories in bands, each into its own histograms, and their sums become the Huffman
 * tables. The second produces the differences again and codes them with those tables, so both
 * walks must use the same predictor and restart rows. The tables have to exist before the headers
 * are written, and one progress report runs through both walks.
 */
#include "lossless/encoder/scan.h"

#include <cstdint>
#include <vector>

#include "common/failure.h"
#include "common/thread_team.h"
#include "lossless/encoder/band_progress.h"
#include "lossless/encoder/banded_scan.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/category_codes.h"
#include "lossless/encoder/differences.h"
#include "lossless/encoder/headers.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/predictor_choice.h"
#include "lossless/encoder/row_bands.h"
#include "lossless/encoder/row_coding.h"

namespace zirconv::lossless {

namespace {

using Histogram = uint64_t[kEncoderCategoryCount];

void countRow(const int32_t *differences, int32_t pixels, int32_t components,
              std::vector<std::vector<uint64_t>> &histograms) {
    if (components == 1) {
        // Four counters per category, so that runs of one category do not
        // wait on their own increments.
        uint32_t counts[4][kEncoderCategoryCount] = {};
        int32_t x = 0;
        for (; x + 4 <= pixels; x += 4) {
            ++counts[0][categoryOf(differences[x])];
            ++counts[1][categoryOf(differences[x + 1])];
            ++counts[2][categoryOf(differences[x + 2])];
            ++counts[3][categoryOf(differences[x + 3])];
        }
        // The one to three samples left over: with 10 pixels the loop above stops at x = 8, and
        // samples 8 and 9 are counted here.
        for (; x < pixels; ++x) ++counts[0][categoryOf(differences[x])];
        for (int s = 0; s < kEncoderCategoryCount; ++s) {
            // Widened before adding, so the sum of the four 32-bit counters cannot wrap.
            histograms[0][s] += uint64_t{counts[0][s]} + counts[1][s] + counts[2][s] + counts[3][s];
        }
        return;
    }
    for (int32_t x = 0; x < pixels; ++x) {
        for (int32_t k = 0; k < components; ++k) {
            ++histograms[k][categoryOf(differences[x * components + k])];
        }
    }
}

}  // namespace

std::vector<EncoderHuffmanTable> tablesForJob(const EncodeJob &job, ProgressReport &progress) {
    std::vector<EncoderHuffmanTable> tables;
    // No counting pass and no progress steps here; the single table serves all components.
    if (job.fixedTable) {
        tables.push_back(fixedHuffmanTable());
        return tables;
    }
    const std::vector<RowBand> bands = countingBands(job);
    using Histograms = std::vector<std::vector<uint64_t>>;
    // A separate set of histograms per band lets the threads count without locks; the sums do not
    // depend on where the bands are cut.
    std::vector<Histograms> counted(bands.size(),
                                    Histograms(static_cast<size_t>(job.components),
                                               std::vector<uint64_t>(kEncoderCategoryCount)));
    ThreadTeam::run(bands.size(), [&](size_t part) {
        const RowBand &band = bands[part];
        // ProgressReport has no locking, so only the first band's thread is given it.
        BandProgress steps(part == 0 ? &progress : nullptr, static_cast<uint64_t>(job.height),
                           static_cast<uint64_t>(band.rows()));
        DifferenceRows rows(job);
        // A band may begin inside a restart interval, where its first row can be predicted from
        // the last row of the band before.
        rows.startAt(band.first);
        for (int32_t y = band.first; y < band.end; ++y) {
            countRow(rows.row(y, startsInterval(job, y)), job.width, job.components, counted[part]);
            steps.row();
        }
    });
    for (int32_t k = 0; k < job.components; ++k) {
        uint64_t histogram[kEncoderCategoryCount] = {};
        for (const Histograms &band : counted) {
            for (int s = 0; s < kEncoderCategoryCount; ++s) histogram[s] += band[k][s];
        }
        tables.push_back(optimalHuffmanTable(histogram));
    }
    return tables;
}

void writeScanData(EncoderBitWriter &writer, const EncodeJob &job,
                   const std::vector<EncoderHuffmanTable> &tables, ProgressReport &progress) {
    std::vector<CategoryCodes> codes(tables.begin(), tables.end());
    const std::vector<RowBand> bands = codingBands(job);
    if (bands.size() > 1) {
        writeBandedScanData(writer, job, codes, bands, progress);
        return;
    }
    DifferenceRows rows(job);
    const uint64_t height = static_cast<uint64_t>(job.height);
    BandProgress steps(&progress, height, height);
    codeRows(writer, job, codes, rows, 0, job.height, steps);
    // codeRows leaves the last row's bits pending; they must fill a byte before the EOI marker
    // follows.
    writer.padToByte();
}

bool writeLosslessFile(const EncodeJob &job, const std::vector<EncoderHuffmanTable> &tables,
                       EncoderByteSink &sink, ProgressReport &progress) {
    EncoderBitWriter writer(sink, largestCodedRow(job));
    writeEncoderHeaders(writer, job, tables);
    writeScanData(writer, job, tables, progress);
    writer.putMarker(0xD9);
    // A refused write only ends the row loop early, so failure is reported here.
    return writer.finish();
}

void encodeLosslessJpeg(const EncodeJob &job, EncoderByteSink &sink) {
    checkSampleRange(job);
    if (job.automaticPredictor) {
        encodeWithSmallestPredictor(job, sink);
        return;
    }

    // With 100 rows and optimal tables there are 200 steps, so counting ends at 50 percent.
    const uint64_t passes = job.fixedTable ? 1 : 2;
    ProgressReport progress(job.progress, passes * static_cast<uint64_t>(job.height));
    progress.at(0);
    std::vector<EncoderHuffmanTable> tables = tablesForJob(job, progress);
    if (!writeLosslessFile(job, tables, sink, progress)) {
        throw Failure(ZIRCONV_IO_ERROR, "the output refused a write");
    }
}

}  // namespace zirconv::lossless
