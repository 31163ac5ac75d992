// Reading and writing JPEG through the library, by stream or by file.
#pragma once

#include <string>

#include "host_streams.h"
#include "image.h"
#include "input_format.h"
#include "options.h"
#include "zirconv_library.h"

namespace convert {

// Routes the library's JPEG error messages into the program's own error
// text instead of the default line on standard error.
void captureJpegMessages(ZirConvLibrary &lib);

enum class BaselineResult { Done, Failed, NotBaseline };

// Decodes a JPEG that libjpeg decodes (baseline, extended, progressive) into
// `image` (bottom-up), sized from the library's own reading of the headers;
// its comment is kept in the image. NotBaseline when libjpeg does not decode
// the process (a lossless JPEG, for one). `warning` is set when the image was
// completed from damaged or truncated data.
BaselineResult readBaselineJpeg(ZirConvLibrary &lib, const std::string &path,
                                const MappedFile &file, IoMode io, bool showProgress,
                                BottomUpImage &image, std::string &warning, std::string &error);

// Encodes a grey or colour image as a baseline JPEG, with `comment` when not
// null.
bool writeJpeg(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image,
               int quality, const std::string *comment, IoMode io, bool showProgress,
               std::string &error);

}  // namespace convert
