// Command line of zirconv-convert.
#pragma once

#include <string>

namespace convert {

// Which of the library's two ways in carries the image data.
enum class IoMode {
    Stream,  // the host's own ByteStream: _FromStream, _ToStream, ZirConv_TIFF_StreamOpen
    File,    // descriptors and names: ZirConv_JPEG_Import2, ZirConv_TIFFOpen, ZirConv_JPEG_Export2,
             // ...
};

enum class OutputFormat { FromExtension, Jpeg, Tiff };

struct Options {
    std::string input;
    std::string output;
    std::string libraryPath;  // empty: libzirconv.so beside the executable, else by soname
    OutputFormat format = OutputFormat::FromExtension;
    IoMode io = IoMode::Stream;
    int quality = 85;
    bool hasComment = false;  // --comment given (possibly empty: drop the input's comment)
    std::string comment;
    int page = 1;  // TIFF input page, counted from 1
    bool quiet = false;
    bool legacy8bit = false;  // lossless JPEG of more than 8 bits: the legacy low-byte output
    // A 16-bit TIFF of samples of fewer bits: scaled to the whole 16-bit
    // range rather than kept as decoded.
    bool fullRangeTiff = false;
    // --lossless[=PSV|auto]: write a lossless JPEG with this predictor (1..7),
    // or ZIRCONV_PREDICTOR_AUTO; 0: no lossless JPEG
    int losslessPredictor = 0;
    bool help = false;
};

// Parses argv. On a usage error returns false with the reason in `error`.
bool parseOptions(int argc, char **argv, Options &options, std::string &error);

// The --help text.
std::string usageText(const char *programName);

}  // namespace convert
