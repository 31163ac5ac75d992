// The worker behind ZirConv_JPEG_ReadInfo_*: what jpeg_read_header tells
// about the image, and what the imports would write for it.
#pragma once

#include "zirconv.h"

namespace zirconv {

// Reads the headers at the stream's current position up to the first scan
// and fills `info` (whose size the caller has checked), reading them exactly
// as a decode does (the end of the data is met by libjpeg's rules for a
// truncated file), so that what this refuses every decode refuses. The
// stream is left after the last piece read. Throws a Failure with libjpeg's
// text.
void readJpegInfo(ByteStream &stream, ZirConvJpegInfo &info);

}  // namespace zirconv
