// One conversion: read the input through the library, write the output.
#pragma once

#include <string>

#include "options.h"
#include "zirconv_library.h"

namespace convert {

// Converts options.input into options.output. On success `summary` says what
// was written, and `warning` what the user should know about the input (a
// damaged JPEG completed with made-up parts), if anything; on failure
// `error` says why.
bool convertImage(ZirConvLibrary &lib, const Options &options, std::string &summary,
                  std::string &warning, std::string &error);

}  // namespace convert
