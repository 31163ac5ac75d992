#include "lossless/decoder/decode_driver.h"

#include <memory>
#include <new>

#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless/decoder/marker_reader.h"
#include "lossless/decoder/output_layout.h"
#include "lossless/decoder/row_decoder.h"
#include "lossless/decoder/scan_setup.h"

namespace zirconv::lossless {

namespace {

LosslessHeaderSummary summaryOf(const LosslessImageInfo &info) {
    LosslessHeaderSummary summary;
    summary.width = info.width;
    summary.height = info.height;
    summary.components = info.componentCount;
    summary.precision = info.precision;
    summary.predictor = info.PSV;
    summary.pointTransform = info.pointTransform;
    summary.restartInterval = info.restartInterval;
    summary.scanComponents = info.scanComponentCount;
    summary.frameMarker = info.frameMarker;
    if (!info.components.empty()) {
        summary.firstHorizontalSampling = info.components[0].horizontalSampling;
    }
    return summary;
}

// A frame whose first component is sampled 2x1 must come whole in its first
// scan: the legacy colour conversion needs all three components of a row at
// once, and the other components alone would be rows of half width.
void checkTwoSampleFrameInOneScan(const DecoderContext &ctx) {
    const LosslessImageInfo &info = ctx.info;
    if (info.componentCount < 2 || info.components[0].horizontalSampling != 2) return;
    // The info call answers for the legacy import.
    OutputKind kind = ctx.outputKind == OutputKind::None ? OutputKind::LegacyBytes : ctx.outputKind;
    for (int i = 0; i < info.componentCount; ++i) {
        if (!outputShowsComponent(kind, info, i)) continue;
        bool inScan = false;
        for (int j = 0; j < info.scanComponentCount; ++j)
            inScan = inScan || info.scanFrameIndex[j] == i;
        if (!inScan) {
            failDecode(ZIRCONV_UNSUPPORTED,
                       "Error: Frame with 2x1 sampling spread over several scans\n");
        }
    }
}

// A component comes in one scan of the frame only.
void markScanComponentsDecoded(LosslessImageInfo &info) {
    for (int j = 0; j < info.scanComponentCount; ++j) {
        auto place = info.componentDecoded.begin() + info.scanFrameIndex[j];
        if (*place) errorHook("Invalid component number in SOS");
        *place = true;
    }
}

void decodeOneScan(DecoderContext &ctx, ProgressCallback progress) {
    ctx.info.rowsWritten = 0;
    ctx.bits = BitReader{};
    decodeScan(ctx, progress);
    ctx.mcuROW1.reset();
    ctx.mcuROW2.reset();
}

void runDecode(DecoderContext &ctx, const DecodeTarget &target, ProgressCallback progress,
               LosslessImportOutcome &outcome) {
    LosslessImageInfo &info = ctx.info;
    readImageHeader(ctx);
    outcome.summary = summaryOf(info);
    info.componentDecoded.assign(static_cast<size_t>(info.componentCount), false);
    // EOI before any scan: nothing to decode (the legacy import just
    // returns 0; the 1.1 calls pass the text on).
    if (readNextScan(ctx) == 0) errorHook("Error: Image has no scan\n");
    outcome.summary = summaryOf(info);
    checkTwoSampleFrameInOneScan(ctx);
    markScanComponentsDecoded(info);
    setUpRows(ctx);
    prepareScan(ctx);
    if (ctx.outputKind == OutputKind::None) {
        // The first row too: the info call fails wherever a decode would
        // fail before it wrote a row.
        ctx.bits = BitReader{};
        decodeLeadRow(ctx, scanTablesOf(ctx), ctx.mcuROW1.get());
        outcome.result = 1;
        return;
    }
    checkOutputBuffer(ctx.outputKind, info, target.buffer, target.stride, target.bufferSize);
    // Progress runs once over the frame, as the first scan's rows.
    decodeOneScan(ctx, progress);
    while (!outputComplete(ctx.outputKind, info)) {
        // The end of the data or EOI before the frame's last scan leaves the
        // image incomplete.
        if (readNextScan(ctx) == 0) {
            failDecode(ZIRCONV_DATA_ENDS_EARLY, "Error: Image ends before its last scan\n");
        }
        markScanComponentsDecoded(info);
        setUpRows(ctx);
        prepareScan(ctx);
        decodeOneScan(ctx, nullptr);
    }
    // Reads up to EOI (or the header of a further scan, which the output
    // does not show); a fault here still fails the decode.
    readNextScan(ctx, /*imageDelivered=*/true);
    outcome.result = 1;
}

}  // namespace

LosslessImportOutcome decodeLossless(ByteStream *stream, const DecodeTarget &target,
                                     ProgressCallback progress) {
    LosslessImportOutcome outcome;
    if (stream == nullptr) {
        outcome.status = ZIRCONV_BAD_ARGUMENT;
        return outcome;
    }
    // The context holds the input buffer and grows with the tables: it lives
    // on the heap, not on the caller's stack.
    std::unique_ptr<DecoderContext> ctx(new (std::nothrow) DecoderContext);
    if (progress != nullptr) progress(0);
    if (!ctx) {
        outcome.status = ZIRCONV_OUT_OF_MEMORY;
        outcome.failureText = "out of memory";
        return outcome;
    }
    ctx->stream = stream;
    ctx->outputKind = target.kind;
    ctx->info.output = target.buffer;
    ctx->info.outputStride = target.stride;
    try {
        runDecode(*ctx, target, progress, outcome);
        if (outcome.result == 1) outcome.status = ZIRCONV_OK;
    } catch (const LosslessDecodeError &error) {
        outcome.failureText = error.what();
        outcome.status = error.status();
        // Damage the decoder saw only because the data stopped is the
        // stopping, and a stream that failed is the failure.
        if (ctx->readFailed) {
            outcome.status = ZIRCONV_IO_ERROR;
        } else if (ctx->inputEnded && outcome.status == ZIRCONV_CORRUPT_DATA) {
            outcome.status = ZIRCONV_DATA_ENDS_EARLY;
        }
    } catch (const std::bad_alloc &) {
        outcome.failureText = "out of memory";
        outcome.status = ZIRCONV_OUT_OF_MEMORY;
    }
    outcome.rowsWritten = ctx->info.rowsWritten;
    return outcome;
}

LosslessImportOutcome decodeLosslessJpeg(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                         ProgressCallback progress) {
    DecodeTarget target;
    target.kind = OutputKind::LegacyBytes;
    target.buffer = pixels;
    target.stride = stride;
    return decodeLossless(stream, target, progress);
}

int32_t ReadLosslessJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                   ProgressCallback progress) {
    return decodeLosslessJpeg(stream, pixels, stride, progress).result;
}

}  // namespace zirconv::lossless
