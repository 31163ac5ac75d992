#include "lossless/lossless_driver.h"

#include <memory>
#include <new>

#include "lossless/decoder_context.h"
#include "lossless/error_hook.h"
#include "lossless/header_reader.h"
#include "lossless/huffman_tables.h"
#include "lossless/row_decoder.h"

namespace zirconv::lossless {

namespace {

void runDecode(DecoderContext &ctx, ProgressCallback progress, LosslessImportOutcome &outcome) {
    readImageHeader(ctx);
    if (readNextScan(ctx) == 0) return;  // EOI before any scan: nothing to decode
    setUpRows(ctx);
    prepareScan(ctx);
    ctx.bits = BitReader{};
    decodeScan(ctx, progress);
    ctx.mcuROW1.reset();
    ctx.mcuROW2.reset();
    // Reads up to EOI (or the header of a second scan, which is not
    // decoded); a fault here still fails the import.
    readNextScan(ctx, /*imageDelivered=*/true);
    outcome.result = 1;
}

}  // namespace

LosslessImportOutcome decodeLosslessJpeg(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                         ProgressCallback progress) {
    LosslessImportOutcome outcome;
    if (stream == nullptr) return outcome;
    // The context holds the input buffer and grows with the tables: it lives
    // on the heap, not on the caller's stack.
    std::unique_ptr<DecoderContext> ctx(new (std::nothrow) DecoderContext);
    if (progress != nullptr) progress(0);
    if (!ctx) return outcome;
    ctx->stream = stream;
    ctx->info.output = pixels;
    ctx->info.outputStride = stride;
    try {
        runDecode(*ctx, progress, outcome);
    } catch (const LosslessDecodeError &error) {
        outcome.failureText = error.what();
    } catch (const std::bad_alloc &) {
        outcome.failureText = "out of memory";
    }
    outcome.rowsWritten = ctx->info.rowsWritten;
    return outcome;
}

int32_t ReadLosslessJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                   ProgressCallback progress) {
    return decodeLosslessJpeg(stream, pixels, stride, progress).result;
}

}  // namespace zirconv::lossless
