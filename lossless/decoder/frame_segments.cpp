// Readers of the frame header (SOF), the restart interval (DRI) and the scan
// header (SOS). Fields are stored as read; the few checks run in a fixed
// order, so that for instance a zero height is reported before a bad length.
#include "lossless/decoder/frame_segments.h"

#include "lossless/decoder/byte_input.h"
#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/markers.h"

namespace zirconv::lossless {

// Lf(16) P(8) Y(16) X(16) Nf(8), then Nf times Ci(8) HiVi(8) Tqi(8).
void readSOF(DecoderContext &ctx) {
    LosslessImageInfo &info = ctx.info;
    int length = readWord(ctx);
    info.precision = readByte(ctx);
    info.height = readWord(ctx);
    info.width = readWord(ctx);
    int count = readByte(ctx);
    info.componentCount = static_cast<int16_t>(count);
    if (info.height <= 0 || info.width <= 0 || count <= 0) {
        errorHook("Empty JPEG image (DNL not supported)");
    }
    if (info.precision < 2 || info.precision > 16) {
        fail(ZIRCONV_UNSUPPORTED, "Unsupported JPEG data precision");
    }
    if (length != 3 * count + 8) errorHook("Bogus SOF length");
    try {
        info.components.assign(static_cast<size_t>(count), LosslessComponent{});
    } catch (const std::bad_alloc &) {
        fail(ZIRCONV_OUT_OF_MEMORY, "Not enough memory for component info");
    }
    for (LosslessComponent &component : info.components) {
        component.id = static_cast<int16_t>(readByte(ctx));
        int sampling = readByte(ctx);
        component.horizontalSampling = static_cast<int16_t>((sampling >> 4) & 0x0F);
        component.verticalSampling = static_cast<int16_t>(sampling & 0x0F);
        readByte(ctx);  // quantisation table: lossless coding has none
    }
}

// Lr(16) = 4, Ri(16).
void readDRI(DecoderContext &ctx) {
    if (readWord(ctx) != 4) errorHook("Bogus length in DRI");
    ctx.info.restartInterval = readWord(ctx) & 0xFFFF;
}

namespace {

// For the calls of 1.1: a frame marked SOF0 or SOF1 (which the lossless
// process can decode too) whose tables or scan are those of the DCT process
// is a JPEG of another process. A lossless frame with an AC table is damaged.
void refuseDctCodedFrame(const DecoderContext &ctx, int spectralEnd) {
    if (ctx.target.kind == OutputKind::LegacyBytes) return;
    const bool dctSigns = ctx.acTableSeen || ctx.quantisationTableSeen || spectralEnd == 63;
    if (!dctSigns) return;
    if (ctx.info.frameMarker == kMarkerSOF0 || ctx.info.frameMarker == kMarkerSOF1) {
        fail(ZIRCONV_NOT_LOSSLESS, "a DCT-coded JPEG (frame marker 0x%02X)", ctx.info.frameMarker);
    }
    if (ctx.acTableSeen) errorHook("Huffman table for lossless JPEG is not defined.\n");
}

}  // namespace

// Ls(16) Ns(8), then Ns times Csj(8) TdjTaj(8), then Ss(8) Se(8) AhAl(8).
// For the lossless process Ss is the predictor and Al the point transform.
void readSOS(DecoderContext &ctx) {
    LosslessImageInfo &info = ctx.info;
    int length = readWord(ctx);
    int count = readByte(ctx);
    if (length != 2 * count + 6 || count < 1 || count > 4) errorHook("Bogus SOS length");
    info.scanComponentCount = static_cast<int16_t>(count);
    for (int j = 0; j < count; ++j) {
        int selector = readByte(ctx);
        int tables = readByte(ctx);
        LosslessComponent *found = nullptr;
        for (LosslessComponent &component : info.components) {
            if (component.id == selector) {
                found = &component;
                break;
            }
        }
        if (found == nullptr) errorHook("Invalid component number in SOS");
        // The components of a scan are distinct: a repeat would make the
        // scan's samples more than the frame has places for.
        for (int k = 0; k < j; ++k) {
            if (info.scanComponents[k] == found) errorHook("Invalid component number in SOS");
        }
        info.scanComponents[j] = found;
        info.scanFrameIndex[j] = static_cast<int16_t>(found - info.components.data());
        found->tableId = static_cast<int16_t>((tables >> 4) & 0x0F);
    }
    info.PSV = readByte(ctx);
    const int spectralEnd = readByte(ctx);  // Se: 0 for the lossless process
    info.pointTransform = readByte(ctx) & 0x0F;
    refuseDctCodedFrame(ctx, spectralEnd);
}

}  // namespace zirconv::lossless
