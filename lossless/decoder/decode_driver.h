// The driver of one lossless decode: headers, then every scan the output
// needs (row set-up, scan set-up, the rows), then the markers after the last
// of them. Every fault of the decoder ends here as a failed outcome with all
// memory of the decode released.
#pragma once

#include <cstdint>
#include <string>

#include "lossless/decoder/decoder_context.h"
#include "zirconv.h"

namespace zirconv::lossless {

// Where a decode writes and how.
struct DecodeTarget {
    OutputKind kind = OutputKind::LegacyBytes;
    uint8_t *buffer = nullptr;
    int32_t stride = 0;
    uint64_t bufferSize = 0;  // full samples only; the legacy import is not told
};

// What the headers up to the first scan say, for the info calls.
struct LosslessHeaderSummary {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    int32_t precision = 0;
    int32_t predictor = 0;
    int32_t pointTransform = 0;
    int32_t restartInterval = 0;
    int32_t scanComponents = 0;
    int32_t frameMarker = 0;
    int32_t firstHorizontalSampling = 0;
};

struct LosslessImportOutcome {
    int32_t result = 0;  // 1: the whole image was delivered
    ZirConvStatus status = ZIRCONV_CORRUPT_DATA;
    std::string failureText;        // the text errorHook was given, when it was
    int32_t rowsWritten = 0;        // rows delivered to the buffer by the last scan decoded
    LosslessHeaderSummary summary;  // filled once the first scan header was read
};

// A decode into `target`; with OutputKind::None it reads the headers up to
// the first scan and runs every check the decode runs before its first row.
LosslessImportOutcome decodeLossless(ByteStream *stream, const DecodeTarget &target,
                                     ProgressCallback progress);

// The legacy import with what tests want to know about a failure.
LosslessImportOutcome decodeLosslessJpeg(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                         ProgressCallback progress);

// The legacy import as the entry points run it: 1 or 0.
int32_t ReadLosslessJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                   ProgressCallback progress);

}  // namespace zirconv::lossless
