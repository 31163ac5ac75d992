// Lossless JPEG through the library: told apart and sized by the library's
// own header reader, decoded at full precision or into the legacy 8-bit
// layout.
#pragma once

#include <string>

#include "host_streams.h"
#include "image.h"
#include "options.h"
#include "zirconv.h"
#include "zirconv_library.h"

namespace convert {

// The library's reading of the headers. `isLossless` is set when the frame
// is a lossless one (SOF3), whether or not the headers then hold up;
// `status` and `message` say how the reading went.
struct LosslessHeaders {
    bool isLossless = false;
    ZirConvStatus status = ZIRCONV_NOT_JPEG;
    ZirConvLosslessInfo info{};
    std::string message;
};
LosslessHeaders readLosslessHeaders(ZirConvLibrary &lib, const MappedFile &file);

// Whether the image's samples fit a 16-bit TIFF as decoded: more than 8 bits,
// grey or RGB, and not 4:2:2 colour (whose samples are YCbCr).
bool wantsFullPrecision(const ZirConvLosslessInfo &info);

// Decodes every bit of every sample.
bool readLosslessFull(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
                      const ZirConvLosslessInfo &info, IoMode io, bool showProgress,
                      FullPrecisionImage &image, std::string &error);

// Decodes into the legacy layout: the low 8 bits of each sample, B,G,R or
// the first component, bottom-up.
bool readLossless8(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
                   const ZirConvLosslessInfo &info, IoMode io, bool showProgress,
                   BottomUpImage &image, std::string &error);

// Writes the samples as a lossless JPEG with the given predictor: 16-bit
// samples at their precision, or an 8-bit grey or colour image (B,G,R
// bottom-up in `image`) at 8 bits. `comment` (may be null) becomes a COM
// segment. `predictor` may be ZIRCONV_PREDICTOR_AUTO; `predictorWritten`
// receives the predictor the file has.
bool writeLosslessJpeg(ZirConvLibrary &lib, const std::string &path, const FullPrecisionImage &full,
                       const BottomUpImage &image, int predictor, const std::string *comment,
                       IoMode io, bool showProgress, int &predictorWritten, std::string &error);

}  // namespace convert
