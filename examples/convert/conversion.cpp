#include "conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host_streams.h"
#include "image.h"
#include "input_format.h"
#include "jpeg_io.h"
#include "tiff_io.h"

namespace convert {

namespace {

bool readInput(ZirConvLibrary &lib, const Options &options, bool showProgress, InputKind &kind,
               BottomUpImage &image, std::string &warning, std::string &error) {
    MappedFile file;
    if (!file.open(options.input, error)) return false;
    kind = detectContainer(file.data(), file.size());
    if (kind == InputKind::Tiff) {
        return readTiffPage(lib, options.input, file, options.page, options.io, showProgress, image,
                            error);
    }
    if (kind != InputKind::Jpeg) {
        error = options.input + " is neither a JPEG nor a TIFF file";
        return false;
    }
    if (options.page != 1) {
        error = "--page applies to TIFF input only";
        return false;
    }
    switch (readBaselineJpeg(lib, options.input, file, options.io, showProgress, image, warning,
                             error)) {
        case BaselineResult::Done: return true;
        case BaselineResult::Failed: return false;
        case BaselineResult::NotBaseline: break;
    }
    // Not a process libjpeg decodes: perhaps a lossless JPEG, which the
    // library's own decoder takes.
    JpegFrame frame;
    if (!readJpegFrame(file.data(), file.size(), frame, error)) {
        error = options.input + ": " + error;
        return false;
    }
    if (frame.sofType != 3) {
        error = options.input + ": JPEG of a process that is not supported (SOF" +
                std::to_string(frame.sofType) + ")";
        return false;
    }
    kind = InputKind::LosslessJpeg;
    return readLosslessJpeg(lib, options.input, file, frame, options.io, showProgress, image,
                            error);
}

std::string describeImage(const BottomUpImage &image) {
    const char *colour = image.components == 1   ? "grey"
                         : image.components == 3 ? "colour"
                                                 : "CMYK";
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " " + colour;
}

bool writeOutput(ZirConvLibrary &lib, const Options &options, bool showProgress,
                 BottomUpImage &image, std::string &error) {
    if (options.format == OutputFormat::Jpeg) {
        // An explicit --comment wins; otherwise the input's comment (JPEG
        // comment or TIFF image description) travels along.
        const std::string *comment = options.hasComment ? &options.comment
                                     : image.hasComment ? &image.comment
                                                        : nullptr;
        if (comment && comment->empty()) comment = nullptr;
        return writeJpeg(lib, options.output, image, options.quality, comment, options.io,
                         showProgress, error);
    }
    if (options.hasComment) {
        image.comment = options.comment;
        image.hasComment = true;
    }
    return writeTiff(lib, options.output, image, options.io, showProgress, error);
}

} // namespace

bool convertImage(ZirConvLibrary &lib, const Options &options, std::string &summary,
                  std::string &warning, std::string &error) {
    captureJpegMessages(lib);
    captureTiffMessages(lib);
    bool showProgress = !options.quiet;

    InputKind kind = InputKind::Unknown;
    BottomUpImage image;
    if (!readInput(lib, options, showProgress, kind, image, warning, error)) return false;

    // A half-written output is worth nothing to the user, but a file that
    // was there before this run is the user's (it may even be the input):
    // only a file this run created is removed after a failed write.
    struct stat existing;
    bool outputExisted = lstat(options.output.c_str(), &existing) == 0;
    const char *outputKind = options.format == OutputFormat::Jpeg ? "JPEG" : "TIFF";
    if (!writeOutput(lib, options, showProgress, image, error)) {
        if (!outputExisted) unlink(options.output.c_str());
        return false;
    }
    summary = options.input + " (" + describeKind(kind) + ", " + describeImage(image) + ") -> " +
              options.output + " (" + outputKind + ")";
    return true;
}

} // namespace convert
