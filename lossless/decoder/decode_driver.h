// The driver of one lossless decode: headers, then every scan the output
// needs (row set-up, scan set-up, the rows), then the markers after the last
// of them. Every fault of the decoder ends here, with all memory of the
// decode released.
#pragma once

#include <cstdint>
#include <string>

#include "lossless/decoder/decoder_context.h"
#include "streams/input_source.h"
#include "zirconv.h"

namespace zirconv::lossless {

// A decode from `input` into `target`; with OutputKind::None it reads the
// headers up to the first scan, runs every check the decode runs before its
// first row and fills target.info. Throws a Failure: the decoder's status and
// text, except that a stream that failed is ZIRCONV_IO_ERROR and damage seen
// only because the data stopped is ZIRCONV_DATA_ENDS_EARLY. `rowsWritten`,
// when given, receives the rows the last scan decoded delivered, also when
// the decode fails.
void decodeLossless(InputSource &input, const DecodeTarget &target, ProgressCallback progress,
                    int32_t *rowsWritten = nullptr);

// The legacy import with what tests want to know about a failure.
struct LosslessImportOutcome {
    int32_t result = 0;  // 1: the whole image was delivered
    ZirConvStatus status = ZIRCONV_CORRUPT_DATA;
    std::string failureText;  // the text errorHook was given, when it was
    int32_t rowsWritten = 0;  // rows delivered to the buffer by the last scan decoded
};
LosslessImportOutcome decodeLosslessJpeg(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                         ProgressCallback progress);

// The legacy import as the entry points run it: 1 or 0, nothing reported.
int32_t ReadLosslessJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                   ProgressCallback progress);

}  // namespace zirconv::lossless
