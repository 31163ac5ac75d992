#include "lossless/encoder/scan.h"

#include <cstdint>
#include <vector>

#include "common/failure.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/category_codes.h"
#include "lossless/encoder/differences.h"
#include "lossless/encoder/headers.h"
#include "lossless/encoder/huffman.h"
#include "lossless/encoder/predictor_choice.h"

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
        for (; x < pixels; ++x) ++counts[0][categoryOf(differences[x])];
        for (int s = 0; s < kEncoderCategoryCount; ++s) {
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

void codeRow(const int32_t *differences, int32_t pixels, int32_t components,
             const std::vector<CategoryCodes> &codes, BitCursor &cursor) {
    if (codes.size() == 1) {
        const CategoryCodes &table = codes[0];
        const int32_t count = pixels * components;
        for (int32_t i = 0; i < count; ++i) table.put(cursor, differences[i]);
        return;
    }
    for (int32_t x = 0; x < pixels; ++x) {
        for (int32_t k = 0; k < components; ++k)
            codes[k].put(cursor, differences[x * components + k]);
    }
}

bool startsInterval(const EncodeJob &job, int32_t y) {
    return y == 0 || (job.restartRows != 0 && y % job.restartRows == 0);
}

}  // namespace

std::vector<EncoderHuffmanTable> tablesForJob(const EncodeJob &job, ProgressReport &progress) {
    std::vector<EncoderHuffmanTable> tables;
    if (job.fixedTable) {
        tables.push_back(fixedHuffmanTable());
        return tables;
    }
    std::vector<std::vector<uint64_t>> histograms(static_cast<size_t>(job.components),
                                                  std::vector<uint64_t>(kEncoderCategoryCount));
    DifferenceRows rows(job);
    for (int32_t y = 0; y < job.height; ++y) {
        countRow(rows.row(y, startsInterval(job, y)), job.width, job.components, histograms);
        progress.step();
    }
    for (const std::vector<uint64_t> &counts : histograms) {
        uint64_t histogram[kEncoderCategoryCount];
        for (int s = 0; s < kEncoderCategoryCount; ++s) histogram[s] = counts[s];
        tables.push_back(optimalHuffmanTable(histogram));
    }
    return tables;
}

void writeScanData(EncoderBitWriter &writer, const EncodeJob &job,
                   const std::vector<EncoderHuffmanTable> &tables, ProgressReport &progress) {
    std::vector<CategoryCodes> codes(tables.begin(), tables.end());
    const size_t largestRow = largestCodedRow(job);
    DifferenceRows rows(job);
    uint32_t restartIndex = 0;
    for (int32_t y = 0; y < job.height; ++y) {
        bool restart = startsInterval(job, y);
        if (restart && y != 0) {
            writer.padToByte();
            writer.putMarker(static_cast<uint8_t>(0xD0 + (restartIndex++ & 7)));
        }
        const int32_t *differences = rows.row(y, restart);
        if (!writer.reserve(largestRow)) break;
        BitCursor cursor = writer.cursor();
        codeRow(differences, job.width, job.components, codes, cursor);
        writer.cursor() = cursor;
        progress.step();
    }
    writer.padToByte();
}

size_t largestCodedRow(const EncodeJob &job) {
    // A sample takes at most 31 bits, 4 bytes, twice that when every byte
    // is stuffed; the padding and a restart marker need a few more.
    return static_cast<size_t>(job.samplesPerRow()) * 8 + 16;
}

bool writeLosslessFile(const EncodeJob &job, const std::vector<EncoderHuffmanTable> &tables,
                       EncoderByteSink &sink, ProgressReport &progress) {
    EncoderBitWriter writer(sink, largestCodedRow(job));
    writeEncoderHeaders(writer, job, tables);
    writeScanData(writer, job, tables, progress);
    writer.putMarker(0xD9);
    return writer.finish();
}

void encodeLosslessJpeg(const EncodeJob &job, EncoderByteSink &sink) {
    checkSampleRange(job);
    if (job.automaticPredictor) {
        encodeWithSmallestPredictor(job, sink);
        return;
    }

    const uint64_t passes = job.fixedTable ? 1 : 2;
    ProgressReport progress(job.progress, passes * static_cast<uint64_t>(job.height));
    progress.at(0);
    std::vector<EncoderHuffmanTable> tables = tablesForJob(job, progress);
    if (!writeLosslessFile(job, tables, sink, progress)) {
        throw Failure(ZIRCONV_IO_ERROR, "the output refused a write");
    }
}

}  // namespace zirconv::lossless
