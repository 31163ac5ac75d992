/*
 * Turns the command line into an Options value and supplies the help text. parseOptions goes
 * through the arguments once, gathering up to two file names and storing each option as it is met,
 * so a repeated option overrides the earlier one. Options with a separate value go through
 * takeValue, and numbers through parseInt. Checks that depend on several arguments wait until the
 * loop is over: the number of files, --lossless against --to, and last the format taken from the
 * output's extension. The first error ends the parsing with a reason.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

#include "zirconv.h"

namespace convert {

namespace {

// Accepts a number only if it fills the whole text and lies within low..high; "", "12x" and, for
// 1..100, "101" are refused. A number too big for long comes back from strtol as the largest long,
// which is above the limits used here. `value` is written only on success, so a default survives a
// refusal.
bool parseInt(const char *text, int low, int high, int &value) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// Accepts "--name value" and "--name=value"; advances i past what it used.
bool takeValue(int argc, char **argv, int &i, const char *name, const char *&value) {
    const char *arg = argv[i];
    size_t n = std::strlen(name);
    // A matching prefix is not enough; the character after it decides. "--page=3" has '=' at index
    // 6 and yields "3", whereas "--pages" has 's' there and is left for the other branches.
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=') {
        // "--comment=" yields a pointer to an empty string, not null, so callers can tell an empty
        // value from a missing one.
        value = arg + n + 1;
        return true;
    }
    if (arg[n] != '\0') return false;
    // True means the name matched, not that a value exists: as the last argument the option yields
    // null, and each caller has to check for it. Otherwise the next argument is taken whatever it
    // looks like, even with a leading dash, and i moves on so the main loop does not read it
    // again.
    value = (i + 1 < argc) ? argv[++i] : nullptr;
    return true;
}

}  // namespace

bool parseOptions(int argc, char **argv, Options &options, std::string &error) {
    std::string positional[2];
    int positionalCount = 0;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *value = nullptr;
        // A lone "-" counts as a file name, as does everything after "--", which allows names that
        // begin with a dash.
        if (onlyFiles || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            // Tested before the store below, since `positional` has room for just two names.
            if (positionalCount == 2) {
                error = std::string("unexpected argument '") + arg + "'";
                return false;
            }
            positional[positionalCount++] = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            onlyFiles = true;
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            // Returns at once, before the check for two files, so --help works alone. Arguments
            // after it are not examined, but an error in one before it has already ended the
            // parsing.
            options.help = true;
            return true;
        } else if (std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0) {
            options.quiet = true;
        } else if (std::strcmp(arg, "--legacy-8bit") == 0) {
            options.legacy8bit = true;
        } else if (std::strcmp(arg, "--full-range") == 0) {
            options.fullRangeTiff = true;
        } else if (std::strcmp(arg, "--lossless") == 0) {
            // The predictor can only be attached with '=': in "--lossless 4" the 4 is read as a
            // file name. The bare and "auto" forms are compared before the prefix test below,
            // which would otherwise refuse "auto" as a number.
            options.losslessPredictor = 1;
        } else if (std::strcmp(arg, "--lossless=auto") == 0) {
            options.losslessPredictor = ZIRCONV_PREDICTOR_AUTO;
        } else if (std::strncmp(arg, "--lossless=", 11) == 0) {
            // 11 is the length of "--lossless=", so "--lossless=4" hands "4" to parseInt.
            if (!parseInt(arg + 11, 1, 7, options.losslessPredictor)) {
                error = "--lossless takes a predictor from 1 to 7, or auto";
                return false;
            }
        } else if (takeValue(argc, argv, i, "--quality", value)) {
            if (!value || !parseInt(value, 1, 100, options.quality)) {
                error = "--quality needs a whole number from 1 to 100";
                return false;
            }
        } else if (takeValue(argc, argv, i, "--comment", value)) {
            if (!value) {
                error = "--comment needs a text (\"\" to write none)";
                return false;
            }
            // Kept apart from the text because an empty comment is a request too: it drops the
            // input's comment, while no option at all keeps it.
            options.hasComment = true;
            options.comment = value;
        } else if (takeValue(argc, argv, i, "--page", value)) {
            if (!value || !parseInt(value, 1, 65535, options.page)) {
                error = "--page needs a page number from 1";
                return false;
            }
        } else if (takeValue(argc, argv, i, "--to", value)) {
            // The null test covers "--to" as the last argument, which then ends in the same error
            // as an unknown format; --io below works the same way.
            if (value && std::strcmp(value, "jpeg") == 0) {
                options.format = OutputFormat::Jpeg;
            } else if (value && std::strcmp(value, "tiff") == 0) {
                options.format = OutputFormat::Tiff;
            } else {
                error = "--to takes jpeg or tiff";
                return false;
            }
        } else if (takeValue(argc, argv, i, "--io", value)) {
            if (value && std::strcmp(value, "stream") == 0) {
                options.io = IoMode::Stream;
            } else if (value && std::strcmp(value, "file") == 0) {
                options.io = IoMode::File;
            } else {
                error = "--io takes stream or file";
                return false;
            }
        } else if (takeValue(argc, argv, i, "--library", value)) {
            // An empty path is refused because an empty libraryPath stands for the default search,
            // and the option would be ignored without a word.
            if (!value || !*value) {
                error = "--library needs the path of libzirconv.so";
                return false;
            }
            options.libraryPath = value;
        } else {
            error = std::string("unknown option '") + arg + "'";
            return false;
        }
    }
    if (positionalCount != 2) {
        error = "expected an input file and an output file";
        return false;
    }
    options.input = positional[0];
    options.output = positional[1];
    // Done after the loop so that the order of --lossless and --to makes no difference; 0 means
    // --lossless was not given.
    if (options.losslessPredictor != 0) {
        if (options.format == OutputFormat::Tiff) {
            error = "--lossless writes JPEG, not TIFF";
            return false;
        }
        // Settles the format here, so the extension is not consulted: with --lossless an output
        // named "scan.dat" is accepted and written as JPEG.
        options.format = OutputFormat::Jpeg;
    }
    if (options.format == OutputFormat::FromExtension) {
        const std::string &out = options.output;
        auto endsWith = [&out](const char *suffix) {
            size_t n = std::strlen(suffix);
            // Must come before the subtraction below, which would wrap around for a name shorter
            // than the suffix.
            if (out.size() < n) return false;
            for (size_t k = 0; k < n; ++k) {
                // Compares the tail with ASCII capitals lowered, so the suffixes passed in must be
                // lower case. For "scan.JPG" and ".jpg" the sizes are 8 and 4, and the comparison
                // covers indexes 4 to 7.
                char c = out[out.size() - n + k];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (c != suffix[k]) return false;
            }
            return true;
        };
        if (endsWith(".jpg") || endsWith(".jpeg")) {
            options.format = OutputFormat::Jpeg;
        } else if (endsWith(".tif") || endsWith(".tiff")) {
            options.format = OutputFormat::Tiff;
        } else {
            error = "cannot tell the output format from '" + out + "': use --to jpeg or --to tiff";
            return false;
        }
    }
    return true;
}

std::string usageText(const char *programName) {
    // argv[0] may be null, and a std::string must not be built from a null pointer.
    std::string name = programName ? programName : "zirconv-convert";
    // The defaults named in this text are set elsewhere: quality 85 and page 1 in Options,
    // predictor 1 in parseOptions. The ranges repeat the limits given to parseInt, so a change
    // there needs one here as well.
    return "Usage: " + name +
           " [options] INPUT OUTPUT\n"
           "\n"
           "Converts images through libzirconv, loaded at run time: JPEG, lossless JPEG\n"
           "or TIFF in; JPEG, TIFF or (--lossless) lossless JPEG out. For instance\n"
           "  JPEG -> TIFF, lossless JPEG -> TIFF, TIFF -> JPEG, TIFF -> lossless JPEG,\n"
           "  JPEG -> JPEG.\n"
           "The input kind is read from the data (a lossless JPEG is one with an SOF3 frame);\n"
           "the output format comes from OUTPUT's extension (.jpg/.jpeg, .tif/.tiff) or --to.\n"
           "\n"
           "Options:\n"
           "  --to jpeg|tiff     output format, when the extension does not tell it\n"
           "  --quality N        JPEG quality, 1..100 (default 85)\n"
           "  --comment TEXT     comment to write (JPEG comment, TIFF image description);\n"
           "                     by default the input's comment or description is kept;\n"
           "                     --comment \"\" writes none\n"
           "  --page N           page of a multi-page TIFF input, from 1 (default 1)\n"
           "  --lossless[=PSV]   write a lossless JPEG (predictor 1..7, default 1) of the\n"
           "                     input's samples: 8- and 16-bit grey and RGB TIFF pages keep\n"
           "                     every bit; --lossless=auto: the predictor giving the\n"
           "                     smallest file, which the summary names\n"
           "  --legacy-8bit      write a lossless JPEG of more than 8 bits as the legacy\n"
           "                     import delivers it (the low 8 bits of each sample); by\n"
           "                     default such images become 16-bit TIFFs, every sample\n"
           "                     as decoded, with a maximum sample value of 2^bits - 1\n"
           "  --full-range       in such a 16-bit TIFF, scale the samples to the whole\n"
           "                     16-bit range instead, for viewers that ignore the\n"
           "                     maximum sample value\n"
           "  --io stream|file   hand the library the program's own streams (default) or\n"
           "                     file descriptors and names\n"
           "  --library PATH     libzirconv.so to load (default: the one beside this program,\n"
           "                     else libzirconv.so.1 from the loader's search path)\n"
           "  -q, --quiet        no progress display\n"
           "  -h, --help         this text\n"
           "\n"
           "Exit status: 0 on success, 1 when the conversion failed, 2 on a usage error.\n";
}

}  // namespace convert
