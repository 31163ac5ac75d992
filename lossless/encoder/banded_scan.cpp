/*
 * Codes each band of rows into separate storage in parallel, then strings the results together
 * into one bit stream. Part 0 writes to the caller's writer, while every other part fills its own
 * CodedBand, so no two parts write to the same object. The joins run after the team and in band
 * order, because each starts at whatever bit position the writer's cursor was left at.
 */
#include "lossless/encoder/banded_scan.h"

#include "common/thread_team.h"
#include "lossless/encoder/band_progress.h"
#include "lossless/encoder/chunked_bytes.h"
#include "lossless/encoder/differences.h"
#include "lossless/encoder/row_coding.h"

namespace zirconv::lossless {

namespace {

// A later band, coded: the unstuffed bits of its rows before its first
// interval edge, then, when it has one, the stuffed bytes from there on
// (its restart marker first); each part's last bits, fewer than a word,
// pending.
struct CodedBand {
    ChunkedBytes unaligned;
    uint32_t unalignedTail = 0;
    int32_t unalignedTailLength = 0;
    bool hasAligned = false;
    ChunkedBytes aligned;
    uint32_t alignedTail = 0;
    int32_t alignedTailLength = 0;
};

// Returns band.end when no interval starts inside the band. With 4 restart rows, a band of rows 6
// to 20 gives (6 / 4 + 1) * 4 = 8; were its end 8, the edge would be that end and nothing would be
// aligned.
int32_t firstIntervalEdge(const EncodeJob &job, const RowBand &band) {
    if (startsInterval(job, band.first)) return band.first;
    if (job.restartRows == 0) return band.end;
    const int32_t edge = (band.first / job.restartRows + 1) * job.restartRows;
    return edge < band.end ? edge : band.end;
}

void codeLaterBand(const EncodeJob &job, const std::vector<CategoryCodes> &codes,
                   const RowBand &band, CodedBand &coded) {
    const size_t largestRow = largestCodedRow(job);
    DifferenceRows rows(job);
    rows.startAt(band.first);
    const int32_t edge = firstIntervalEdge(job, band);

    EncoderBitWriter unaligned(coded.unaligned, largestRow);
    for (int32_t y = band.first; y < edge; ++y) {
        const int32_t *differences = rows.row(y, false);
        unaligned.reserve(largestRow);
        // The cursor is copied only after the reserve, which may drain the buffer and move `out`
        // back to its start.
        const BitCursor &shared = unaligned.cursor();
        UnstuffedBitCursor cursor{shared.bits, shared.count, shared.out};
        codeRow(differences, job.width, job.components, codes, cursor);
        unaligned.cursor() = BitCursor{cursor.bits, cursor.count, cursor.out};
    }
    // Finishing drains whole bytes but leaves the pending bits in the cursor. Padding here would
    // put false bits in the middle of the stream.
    unaligned.finish();
    coded.unalignedTail = unaligned.cursor().pending();
    coded.unalignedTailLength = unaligned.cursor().count;
    if (edge == band.end) return;

    coded.hasAligned = true;
    EncoderBitWriter aligned(coded.aligned, largestRow);
    BandProgress silent(nullptr, 0, 0);
    codeRows(aligned, job, codes, rows, edge, band.end, silent);
    aligned.finish();
    coded.alignedTail = aligned.cursor().pending();
    coded.alignedTailLength = aligned.cursor().count;
}

// Appends a later band at the writer's bit position, freeing its pieces as
// they go in.
void joinBand(EncoderBitWriter &writer, CodedBand &coded) {
    for (const std::vector<uint8_t> &piece : coded.unaligned.pieces()) {
        writer.putUnstuffed(piece.data(), piece.size() / 4, 0, 0);
    }
    writer.putUnstuffed(nullptr, 0, coded.unalignedTail, coded.unalignedTailLength);
    coded.unaligned.clear();
    if (!coded.hasAligned) return;
    // Padding must come first, since putBytes copies at `out` without regard to pending bits: 101
    // pending goes out as 10111111.
    writer.padToByte();
    for (const std::vector<uint8_t> &piece : coded.aligned.pieces()) {
        // These bytes are already stuffed, so they bypass the cursor.
        writer.putBytes(piece.data(), piece.size());
    }
    // The padding left the count at zero and putBytes does not change it, so no bits are
    // overwritten.
    writer.cursor().bits = coded.alignedTail;
    writer.cursor().count = coded.alignedTailLength;
    coded.aligned.clear();
}

}  // namespace

void writeBandedScanData(EncoderBitWriter &writer, const EncodeJob &job,
                         const std::vector<CategoryCodes> &codes, const std::vector<RowBand> &bands,
                         ProgressReport &progress) {
    std::vector<CodedBand> coded(bands.size());
    ThreadTeam::run(bands.size(), [&](size_t part) {
        if (part != 0) {
            codeLaterBand(job, codes, bands[part], coded[part]);
            return;
        }
        DifferenceRows rows(job);
        // With 1000 rows in the job and 250 in the first band, each row coded here reports four
        // steps.
        BandProgress steps(&progress, static_cast<uint64_t>(job.height),
                           static_cast<uint64_t>(bands[0].rows()));
        codeRows(writer, job, codes, rows, bands[0].first, bands[0].end, steps);
    });
    for (size_t part = 1; part < coded.size() && !writer.failed(); ++part) {
        joinBand(writer, coded[part]);
    }
    writer.padToByte();
}

}  // namespace zirconv::lossless
