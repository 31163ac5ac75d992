/*
 * Walks the segments of a JPEG file from SOI to a scan header, one marker at a time.
 * readImageHeader comes first and stops after the frame header; readNextScan goes on from the same
 * read position to the next scan header. Both rely on readTables, which deals with table segments
 * itself and hands back the marker it stops at for its caller to judge.
 */
#include "lossless/decoder/marker_reader.h"

#include "lossless/decoder/byte_input.h"
#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/frame_segments.h"
#include "lossless/decoder/huffman_segment.h"

namespace zirconv::lossless {

namespace {

int endOfData(DecoderContext &ctx) {
    if (ctx.endOfDataIsEoi) return kMarkerEOI;
    fail(ZIRCONV_DATA_ENDS_EARLY, "Premature end of JPEG file");
}

// 0xC4 and 0xCC lie inside the SOF range but start table segments, so readTables has to read or
// skip them instead of returning them.
bool isFrameMarker(int code) {
    return code >= 0xC0 && code <= 0xCF && code != kMarkerDHT && code != 0xCC;
}

}  // namespace

int findMarker(DecoderContext &ctx) {
    int code = searchMarker(ctx);
    return code < 0 ? endOfData(ctx) : code;
}

void skipSegment(DecoderContext &ctx) {
    skipBytes(ctx, readWord(ctx) - 2);
}

int readTables(DecoderContext &ctx) {
    for (;;) {
        int code = findMarker(ctx);
        // These markers have no length field, so skipSegment would take the bytes after them for
        // one.
        if (code == kMarkerTEM || (code >= kMarkerRST0 && code <= kMarkerRST7)) {
            errorHook("Warning: unexpected marker 0x%02x", code);
        }
        if (isFrameMarker(code) || code == kMarkerSOI || code == kMarkerEOI || code == kMarkerSOS) {
            return code;
        }
        if (code == kMarkerDHT) {
            readDHT(ctx);
        } else if (code == kMarkerDRI) {
            readDRI(ctx);
        } else {
            // DQT included: a quantisation table may hold 0xFF followed by
            // any byte, so only its length tells where it ends.
            if (code == kMarkerDQT) ctx.quantisationTableSeen = true;
            skipSegment(ctx);
        }
    }
}

void readImageHeader(DecoderContext &ctx) {
    int first = readByte(ctx);
    int second = readByte(ctx);
    if (first != 0xFF || second != kMarkerSOI) fail(ZIRCONV_NOT_JPEG, "Not a JPEG file\n");
    // Cleared before readTables, since a DRI segment may come ahead of the frame header.
    ctx.info.restartInterval = 0;
    int code = readTables(ctx);
    if (code != kMarkerSOF0 && code != kMarkerSOF1 && code != kMarkerSOF3) {
        // Another frame type is a JPEG of another process; anything else in
        // the frame header's place is damage.
        fail(isFrameMarker(code) ? ZIRCONV_NOT_LOSSLESS : ZIRCONV_CORRUPT_DATA,
             "Unsupported SOF marker type 0x%02x", code);
    }
    ctx.info.frameMarker = code;
    readSOF(ctx);
}

int readNextScan(DecoderContext &ctx, bool imageDelivered) {
    // Set before readTables, whose marker search consults it when the data runs out.
    ctx.endOfDataIsEoi = imageDelivered;
    int code = readTables(ctx);
    if (code == kMarkerEOI) return 0;
    if (code != kMarkerSOS) errorHook("Unexpected marker 0x%02x", code);
    readSOS(ctx);
    return 1;
}

}  // namespace zirconv::lossless
