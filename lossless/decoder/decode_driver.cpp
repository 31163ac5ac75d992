#include "lossless/decoder/decode_driver.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/caller_structs.h"
#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless/decoder/marker_reader.h"
#include "lossless/decoder/markers.h"
#include "lossless/decoder/output_layout.h"
#include "lossless/decoder/row_decoder.h"
#include "lossless/decoder/scan_setup.h"

namespace zirconv::lossless {

namespace {

// What the headers say and what a decode writes, for the info calls.
void describeImage(const LosslessImageInfo &info, ZirConvLosslessInfo &out) {
    ZirConvLosslessInfo filled;
    std::memset(&filled, 0, sizeof filled);
    filled.width = info.width;
    filled.height = info.height;
    filled.components = info.componentCount;
    filled.precision = info.precision;
    filled.predictor = info.PSV;
    filled.pointTransform = info.pointTransform;
    filled.restartInterval = info.restartInterval;
    filled.scanComponents = info.scanComponentCount;
    filled.frameMarker = info.frameMarker;
    if (!info.components.empty()) {
        filled.firstHorizontalSampling = info.components[0].horizontalSampling;
    }
    OutputLayout legacy = legacyLayoutOf(info);
    OutputLayout full = fullLayoutOf(info);
    filled.legacyBytesPerPixel = legacy.bytesPerPixel;
    filled.legacyBytesPerRow = static_cast<int32_t>(legacy.bytesPerRow);
    filled.legacyTotalBytes = legacy.totalBytes;
    filled.fullBytesPerPixel = full.bytesPerPixel;
    filled.fullBytesPerRow = static_cast<int32_t>(full.bytesPerRow);
    filled.fullTotalBytes = full.totalBytes;
    copyToCallerStruct(out, filled);
}

// For the legacy import, a frame whose first component is sampled 2x1 must
// come whole in its first scan: its colour conversion needs all three
// components of a row at once, and the other components alone would be rows
// of half width. (The full-precision decode takes such frames in any scans.)
bool legacyTakesScans(const LosslessImageInfo &info) {
    if (info.componentCount < 2 || info.components[0].horizontalSampling != 2) return true;
    for (int i = 0; i < info.componentCount; ++i) {
        if (!outputShowsComponent(OutputKind::LegacyBytes, info, i)) continue;
        bool inScan = false;
        for (int j = 0; j < info.scanComponentCount; ++j)
            inScan = inScan || info.scanFrameIndex[j] == i;
        if (!inScan) return false;
    }
    return true;
}

void describeImage(const DecoderContext &ctx) {
    if (ctx.target.info == nullptr) return;
    describeImage(ctx.info, *ctx.target.info);
    if (ctx.info.scanComponentCount > 0 && !legacyTakesScans(ctx.info)) {
        // What the legacy import writes: nothing, as it refuses the frame.
        ZirConvLosslessInfo &out = *ctx.target.info;
        if (out.size >= ZIRCONV_END_OF(ZirConvLosslessInfo, legacyTotalBytes)) {
            out.legacyBytesPerPixel = 0;
            out.legacyBytesPerRow = 0;
            out.legacyTotalBytes = 0;
        }
    }
}

void checkLegacyTakesScans(const DecoderContext &ctx) {
    if (ctx.target.kind != OutputKind::LegacyBytes || legacyTakesScans(ctx.info)) return;
    fail(ZIRCONV_UNSUPPORTED, "Error: Frame with 2x1 sampling spread over several scans\n");
}

// A component comes in one scan of the frame only.
void markScanComponentsDecoded(LosslessImageInfo &info) {
    for (int j = 0; j < info.scanComponentCount; ++j) {
        auto place = info.componentDecoded.begin() + info.scanFrameIndex[j];
        if (*place) errorHook("Invalid component number in SOS");
        *place = true;
    }
}

// The checks a scan header gets before the scan's first row.
void setUpScan(DecoderContext &ctx) {
    markScanComponentsDecoded(ctx.info);
    setUpRows(ctx);
    prepareScan(ctx);
}

// The info call: every scan the full-precision decode needs after the first
// gets the checks its header gets there, and the markers after the last are
// read as that decode reads them; the coded data in between is skipped, not
// decoded.
void checkLaterScans(DecoderContext &ctx) {
    const LosslessImageInfo &info = ctx.info;
    while (!outputComplete(OutputKind::FullSamples, info)) {
        skipCodedData(ctx);
        if (readNextScan(ctx) == 0) {
            fail(ZIRCONV_DATA_ENDS_EARLY, "Error: Image ends before its last scan\n");
        }
        setUpScan(ctx);
    }
    skipCodedData(ctx);
    readNextScan(ctx, /*imageDelivered=*/true);
}

void decodeOneScan(DecoderContext &ctx, ProgressReport *progress) {
    ctx.info.rowsWritten = 0;
    startBits(ctx);
    decodeScan(ctx, progress);
    ctx.mcuROW1.reset();
    ctx.mcuROW2.reset();
}

void runDecode(DecoderContext &ctx, ProgressReport &progress) {
    LosslessImageInfo &info = ctx.info;
    readImageHeader(ctx);
    describeImage(ctx);
    info.componentDecoded.assign(static_cast<size_t>(info.componentCount), false);
    // EOI before any scan: nothing to decode (the legacy import just
    // returns 0; the 1.1 calls pass the text on).
    if (readNextScan(ctx) == 0) errorHook("Error: Image has no scan\n");
    describeImage(ctx);
    checkLegacyTakesScans(ctx);
    setUpScan(ctx);
    if (ctx.target.kind == OutputKind::None) {
        // The info call answers for the full-precision decode: its checks
        // of the output, the first row (so that the info call fails wherever
        // a decode would fail before it wrote a row) and every later scan's.
        checkFullSampleComponents(info);
        startBits(ctx);
        decodeLeadRow(ctx, scanTablesOf(ctx), ctx.mcuROW1.get());
        requireRowCovered(ctx, 0);
        checkLaterScans(ctx);
        return;
    }
    checkOutputBuffer(ctx.target.kind, info, ctx.target.buffer, ctx.target.stride,
                      ctx.target.bufferSize);
    // Progress runs once over the frame, as the first scan's rows.
    decodeOneScan(ctx, &progress);
    while (!outputComplete(ctx.target.kind, info)) {
        // The end of the data or EOI before the frame's last scan leaves the
        // image incomplete.
        if (readNextScan(ctx) == 0) {
            fail(ZIRCONV_DATA_ENDS_EARLY, "Error: Image ends before its last scan\n");
        }
        setUpScan(ctx);
        decodeOneScan(ctx, nullptr);
    }
    // Reads up to EOI (or the header of a further scan, which the output
    // does not show); a fault here still fails the decode.
    readNextScan(ctx, /*imageDelivered=*/true);
}

}  // namespace

void decodeLossless(InputSource &input, const DecodeTarget &target, ProgressCallback progress,
                    int32_t *rowsWritten) {
    // The legacy import reports every row's value, repeats included; the
    // calls of 1.1 each value once, and 100 at the end.
    const bool legacy = target.kind == OutputKind::LegacyBytes;
    ProgressReport report(
        progress, legacy ? ProgressReport::Values::AsGiven : ProgressReport::Values::EachOnce);
    report.report(0);
    // The context holds the input buffer and grows with the tables: it lives
    // on the heap, not on the caller's stack.
    auto ctx = std::make_unique<DecoderContext>();
    ctx->stream = &input.stream();
    MemoryInputStream *memory = input.memory();
    if (memory != nullptr && memory->size() - memory->position() <= kLargestInPlaceInput) {
        ctx->memory = memory;
    }
    ctx->target = target;
    try {
        runDecode(*ctx, report);
    } catch (const Failure &failure) {
        if (rowsWritten != nullptr) *rowsWritten = ctx->info.rowsWritten;
        // Damage the decoder saw only because the data stopped is the
        // stopping, and a stream that failed is the failure.
        if (ctx->readFailed) throw Failure(ZIRCONV_IO_ERROR, failure.what());
        if (ctx->inputEnded && failure.status() == ZIRCONV_CORRUPT_DATA) {
            throw Failure(ZIRCONV_DATA_ENDS_EARLY, failure.what());
        }
        throw;
    }
    if (rowsWritten != nullptr) *rowsWritten = ctx->info.rowsWritten;
    if (!legacy) report.report(100);
}

LosslessImportOutcome decodeLosslessJpeg(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                         ProgressCallback progress) {
    LosslessImportOutcome outcome;
    if (stream == nullptr) {
        outcome.status = ZIRCONV_BAD_ARGUMENT;
        return outcome;
    }
    DecodeTarget target;
    target.kind = OutputKind::LegacyBytes;
    target.buffer = pixels;
    target.stride = stride;
    try {
        InputSource input{InputArgument(stream)};
        decodeLossless(input, target, progress, &outcome.rowsWritten);
        outcome.result = 1;
        outcome.status = ZIRCONV_OK;
    } catch (const Failure &failure) {
        outcome.status = failure.status();
        outcome.failureText = failure.what();
    } catch (const std::bad_alloc &) {
        outcome.status = ZIRCONV_OUT_OF_MEMORY;
        outcome.failureText = statusText(ZIRCONV_OUT_OF_MEMORY);
    }
    return outcome;
}

int32_t ReadLosslessJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                   ProgressCallback progress) {
    return decodeLosslessJpeg(stream, pixels, stride, progress).result;
}

}  // namespace zirconv::lossless
