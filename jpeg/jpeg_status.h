// The status a baseline JPEG entry point of version 1.1 reports for a fatal
// libjpeg error.
#pragma once

#include "zirconv.h"

namespace zirconv {

// `code` is libjpeg's message code of the error; `dataEnded` tells whether
// the stream had already reported the end of the data, which makes any
// complaint about missing segments a sign of data that ends early.
ZirConvStatus statusForJpegError(int code, bool dataEnded);

}  // namespace zirconv
