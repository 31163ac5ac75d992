// One conversion: read the input through the library, write the output.
#pragma once

#include <string>

#include "options.h"
#include "zirconv_library.h"

namespace convert {

// Converts options.input into options.output. On success `summary` says what
// was written; on failure `error` says why.
bool convertImage(ZirConvLibrary &lib, const Options &options, std::string &summary,
                  std::string &error);

} // namespace convert
