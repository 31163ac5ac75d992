// Reading one page of a TIFF and writing a one-page TIFF through the
// library's TIFF entry points, over the program's own streams or by name.
#pragma once

#include <string>

#include "host_streams.h"
#include "image.h"
#include "options.h"
#include "zirconv_library.h"

namespace convert {

// Makes the TIFF library's error messages reach the program: by default the
// library keeps them silent.
void captureTiffMessages(ZirConvLibrary &lib);

// Reads page `page` (from 1) into `image`, 8 bits per sample: grey, palette
// and bilevel become grey or colour, RGB becomes B,G,R, CMYK stays CMYK. The
// image description, when there is one, becomes the image's comment. Rows
// and columns stored mirrored are put the right way round.
// With `full` not null, a 16-bit grey or RGB page goes there instead, every
// sample as stored (top-down, R,G,B); its precision is 16 bits, or P when
// the page's maximum sample value is 2^P - 1 and no sample exceeds it (as
// writeTiff16 writes it).
bool readTiffPage(ZirConvLibrary &lib, const std::string &path, const MappedFile &file, int page,
                  IoMode io, bool showProgress, BottomUpImage &image, FullPrecisionImage *full,
                  std::string &error);

// Writes `image` as a one-page, LZW-compressed TIFF, its comment as the
// image description.
bool writeTiff(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image, IoMode io,
               bool showProgress, std::string &error);

// Writes a full-precision image as a one-page, 16 bits per sample TIFF: grey
// or RGB, each sample as decoded, with the image's precision P recorded as
// the maximum sample value 2^P - 1 (readers that scale by it show the
// image's whole range). With `fullRange`, samples of fewer than 16 bits are
// scaled to 0..65535 instead (v * 65535 / (2^P - 1), rounded), for readers
// that scale by the bits per sample alone. `comment` (may be null) becomes
// the image description.
bool writeTiff16(ZirConvLibrary &lib, const std::string &path, const FullPrecisionImage &image,
                 const std::string *comment, bool fullRange, IoMode io, bool showProgress,
                 std::string &error);

}  // namespace convert
