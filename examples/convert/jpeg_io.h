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

// Decodes a baseline/progressive JPEG, or a lossless one when `lossless`, of
// the size `frame` gives, into `image` (bottom-up). The comment of a baseline
// JPEG is kept in the image.
bool readJpeg(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
              const JpegFrame &frame, bool lossless, IoMode io, bool showProgress,
              BottomUpImage &image, std::string &error);

// Encodes a grey or colour image as a baseline JPEG, with `comment` when not
// null.
bool writeJpeg(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image,
               int quality, const std::string *comment, IoMode io, bool showProgress,
               std::string &error);

} // namespace convert
