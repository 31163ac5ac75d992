// zirconv-convert: an example host for libzirconv. It loads the library at
// run time and converts JPEG, lossless JPEG and TIFF images through the
// library's public entry points only.
#include <cstdio>
#include <string>

#include "conversion.h"
#include "options.h"
#include "zirconv_library.h"

int main(int argc, char **argv) {
    const char *program = "zirconv-convert";
    convert::Options options;
    std::string error;
    if (!convert::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), argv[0]);
        return 2;
    }
    if (options.help) {
        std::fputs(convert::usageText(argv[0]).c_str(), stdout);
        return 0;
    }

    convert::ZirConvLibrary library;
    if (!library.load(options.libraryPath, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    std::string summary;
    std::string warning;
    bool converted = convert::convertImage(library, options, summary, warning, error);
    // Shown even with -q: the output exists but is not all the input's.
    if (!warning.empty()) std::fprintf(stderr, "%s: warning: %s\n", program, warning.c_str());
    if (!converted) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    if (!options.quiet) std::printf("%s\n", summary.c_str());
    return 0;
}
