#include "lossless/encoder/row_coding.h"

#include "lossless/encoder/row_bands.h"

namespace zirconv::lossless {

void codeRows(EncoderBitWriter &writer, const EncodeJob &job,
              const std::vector<CategoryCodes> &codes, DifferenceRows &rows, int32_t first,
              int32_t end, BandProgress &progress) {
    const size_t largestRow = largestCodedRow(job);
    for (int32_t y = first; y < end; ++y) {
        const bool restart = startsInterval(job, y);
        if (restart && y != 0) {
            writer.padToByte();
            const int32_t interval = y / job.restartRows;
            writer.putMarker(static_cast<uint8_t>(0xD0 + ((interval - 1) & 7)));
        }
        const int32_t *differences = rows.row(y, restart);
        if (!writer.reserve(largestRow)) break;
        BitCursor cursor = writer.cursor();
        codeRow(differences, job.width, job.components, codes, cursor);
        writer.cursor() = cursor;
        progress.row();
    }
}

size_t largestCodedRow(const EncodeJob &job) {
    // A sample takes at most 31 bits, 4 bytes, twice that when every byte
    // is stuffed; the padding and a restart marker need a few more.
    return static_cast<size_t>(job.samplesPerRow()) * 8 + 16;
}

}  // namespace zirconv::lossless
