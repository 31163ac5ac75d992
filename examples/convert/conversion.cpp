#include "conversion.h"

#include <filesystem>

#include "host_streams.h"
#include "image.h"
#include "input_format.h"
#include "jpeg_io.h"
#include "lossless_io.h"
#include "tiff_io.h"

namespace convert {

namespace {

bool readInput(ZirConvLibrary &lib, const Options &options, bool showProgress, InputKind &kind,
               BottomUpImage &image, FullPrecisionImage &full, std::string &warning,
               std::string &error) {
    MappedFile file;
    if (!file.open(options.input, error)) return false;
    kind = detectContainer(file.data(), file.size());
    if (kind == InputKind::Tiff) {
        // A lossless JPEG output keeps the samples of a 16-bit page.
        return readTiffPage(lib, options.input, file, options.page, options.io, showProgress, image,
                            options.losslessPredictor != 0 ? &full : nullptr, error);
    }
    if (kind != InputKind::Jpeg) {
        error = options.input + " is neither a JPEG nor a TIFF file";
        return false;
    }
    if (options.page != 1) {
        error = "--page applies to TIFF input only";
        return false;
    }
    // Lossless JPEG is told apart, and sized, by the library's own reading
    // of the headers.
    LosslessHeaders lossless = readLosslessHeaders(lib, file);
    if (lossless.isLossless) {
        kind = InputKind::LosslessJpeg;
        if (lossless.status != ZIRCONV_OK) {
            error = options.input + ": " + lib.ZirConv_StatusText(lossless.status) + " (" +
                    lossless.message + ")";
            return false;
        }
        // The library hands over the comment of a baseline JPEG only: the
        // program reads a lossless JPEG's from the headers itself.
        image.hasComment = readJpegComment(file.data(), file.size(), image.comment);
        bool keepsSamples = options.format == OutputFormat::Tiff || options.losslessPredictor != 0;
        if (keepsSamples && !options.legacy8bit && wantsFullPrecision(lossless.info)) {
            return readLosslessFull(lib, options.input, file, lossless.info, options.io,
                                    showProgress, full, error);
        }
        return readLossless8(lib, options.input, file, lossless.info, options.io, showProgress,
                             image, error);
    }
    switch (readBaselineJpeg(lib, options.input, file, options.io, showProgress, image, warning,
                             error)) {
        case BaselineResult::Done:
            return true;
        case BaselineResult::Failed:
            return false;
        case BaselineResult::NotBaseline:
            break;
    }
    // Neither process this program decodes: name the frame type.
    JpegFrame frame;
    if (!readJpegFrame(file.data(), file.size(), frame, error)) {
        error = options.input + ": " + error;
        return false;
    }
    error = options.input + ": JPEG of a process that is not supported (SOF" +
            std::to_string(frame.sofType) + ")";
    return false;
}

std::string describeImage(const BottomUpImage &image) {
    const char *colour = image.components == 1 ? "grey" : image.components == 3 ? "colour" : "CMYK";
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " " + colour;
}

std::string describeImage(const FullPrecisionImage &image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
           (image.components == 1 ? "grey" : "colour") + ", " + std::to_string(image.precision) +
           "-bit";
}

bool writeOutput(ZirConvLibrary &lib, const Options &options, bool showProgress,
                 BottomUpImage &image, const FullPrecisionImage &full, int &predictorWritten,
                 std::string &error) {
    // An explicit --comment wins; otherwise the input's comment (JPEG
    // comment or TIFF image description) travels along into a JPEG.
    const std::string *comment = options.hasComment ? &options.comment
                                 : image.hasComment ? &image.comment
                                                    : nullptr;
    if (comment && comment->empty()) comment = nullptr;
    if (options.losslessPredictor != 0) {
        return writeLosslessJpeg(lib, options.output, full, image, options.losslessPredictor,
                                 comment, options.io, showProgress, predictorWritten, error);
    }
    if (!full.samples.empty()) {
        return writeTiff16(lib, options.output, full, comment, options.fullRangeTiff, options.io,
                           showProgress, error);
    }
    if (options.format == OutputFormat::Jpeg) {
        return writeJpeg(lib, options.output, image, options.quality, comment, options.io,
                         showProgress, error);
    }
    if (options.hasComment) {
        image.comment = options.comment;
        image.hasComment = true;
    }
    return writeTiff(lib, options.output, image, options.io, showProgress, error);
}

}  // namespace

bool convertImage(ZirConvLibrary &lib, const Options &options, std::string &summary,
                  std::string &warning, std::string &error) {
    captureJpegMessages(lib);
    captureTiffMessages(lib);
    bool showProgress = !options.quiet;

    InputKind kind = InputKind::Unknown;
    BottomUpImage image;
    FullPrecisionImage full;  // holds the image instead when it has samples
    if (!readInput(lib, options, showProgress, kind, image, full, warning, error)) return false;
    const bool fullPrecision = !full.samples.empty();

    // A half-written output is worth nothing to the user, but a file that
    // was there before this run is the user's (it may even be the input):
    // only a file this run created is removed after a failed write.
    std::error_code ignored;
    bool outputExisted =
        std::filesystem::exists(std::filesystem::symlink_status(options.output, ignored));
    std::string outputKind = options.losslessPredictor != 0         ? "lossless JPEG"
                             : options.format == OutputFormat::Jpeg ? "JPEG"
                                                                    : "TIFF";
    int predictorWritten = 0;
    if (!writeOutput(lib, options, showProgress, image, full, predictorWritten, error)) {
        if (!outputExisted) std::filesystem::remove(options.output, ignored);
        return false;
    }
    if (options.losslessPredictor != 0) {
        outputKind += ", predictor " + std::to_string(predictorWritten);
        if (options.losslessPredictor == ZIRCONV_PREDICTOR_AUTO) outputKind += " (auto)";
    }
    summary = options.input + " (" + describeKind(kind) + ", " +
              (fullPrecision ? describeImage(full) : describeImage(image)) + ") -> " +
              options.output + " (" + outputKind + (fullPrecision ? ", 16 bits per sample" : "") +
              ")";
    return true;
}

}  // namespace convert
