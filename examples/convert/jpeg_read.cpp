// A JPEG or lossless JPEG into a BottomUpImage, by stream or descriptor.
#include "host_file.h"
#include "jpeg_io.h"
#include "jpeg_messages.h"
#include "progress.h"

namespace convert {

namespace {

// The descriptor or stream the baseline calls read, by the chosen I/O mode.
struct JpegInput {
    IoMode io;
    MappedFileStream stream;
    // Stays -1 in stream mode and until the open succeeds, so the destructor closes only a
    // descriptor that was really opened.
    int fd = -1;
    // Leaves fd for the caller to fill, since opening can fail and a constructor has no error text
    // to hand back; the stream is set up in both modes.
    JpegInput(IoMode mode, const MappedFile &file) : io(mode), stream(file) {}
    ~JpegInput() {
        if (fd >= 0) closeHostFile(fd);
    }
};

ZirConvStatus readInfo(ZirConvLibrary &lib, JpegInput &input, ZirConvJpegInfo &info,
                       ZirConvMessage &message) {
    return input.io == IoMode::Stream
               ? lib.ZirConv_JPEG_ReadInfo_FromStream(&input.stream, &info, &message)
               : lib.ZirConv_JPEG_ReadInfo_FromFile(input.fd, &info, &message);
}

std::string reasonOf(ZirConvLibrary &lib, ZirConvStatus status, const ZirConvMessage &message) {
    // Callers zero the message first, so a call that writes no text leaves an empty string and the
    // status's general wording is used instead.
    return message.text[0] != '\0' ? std::string(message.text)
                                   : std::string(lib.ZirConv_StatusText(status));
}

}  // namespace

BaselineResult readBaselineJpeg(ZirConvLibrary &lib, const std::string &path,
                                const MappedFile &file, IoMode io, bool showProgress,
                                BottomUpImage &image, std::string &warning, std::string &error) {
    JpegInput input(io, file);
    if (io == IoMode::File) {
        input.fd = openHostFile(path, error);
        if (input.fd < 0) return BaselineResult::Failed;
    }
    // The library reads the size from the headers; the input is put back
    // where it stood, so the decode reads the same bytes.
    ZirConvJpegInfo info{};
    // The size fields of info, message and report are filled before the library sees the structs;
    // everything else starts as zero.
    info.size = sizeof info;
    ZirConvMessage message{};
    message.size = sizeof message;
    ZirConvStatus status = readInfo(lib, input, info, message);
    // Not an error: no text is set and the image is untouched, so the caller can tell this result
    // from Failed and try another reader.
    if (status == ZIRCONV_UNSUPPORTED) return BaselineResult::NotBaseline;
    if (status != ZIRCONV_OK) {
        error = "cannot decode JPEG " + path + ": " + reasonOf(lib, status, message);
        return BaselineResult::Failed;
    }
    // Checked before allocating: 1 is grey, 3 colour and 4 CMYK, and a count such as 2 ends here
    // with an error.
    if (info.bytesPerPixel != 1 && info.bytesPerPixel != 3 && info.bytesPerPixel != 4) {
        error = path + ": JPEG with " + std::to_string(info.bytesPerPixel) +
                " components (only grey, colour and CMYK are supported)";
        return BaselineResult::Failed;
    }
    // The buffer takes its size from the header reading, and the decode below is given this
    // image's own byte count and stride, so the two stay in step.
    if (!image.allocate(info.width, info.height, static_cast<int>(info.bytesPerPixel), error))
        return BaselineResult::Failed;

    ZirConvJpegDecodeReport report{};
    report.size = sizeof report;
    const uint32_t options = ZIRCONV_JPEG_BOTTOM_UP_BGR | ZIRCONV_JPEG_KEEP_COMMENT;
    const auto stride = static_cast<int32_t>(image.stride());
    progressBegin("reading " + path, showProgress);
    status =
        io == IoMode::Stream
            ? lib.ZirConv_JPEG_Decode_FromStream(&input.stream, image.pixels.data(),
                                                 image.pixels.size(), stride, options,
                                                 progressReport, &report, &message)
            : lib.ZirConv_JPEG_Decode_FromFile(input.fd, image.pixels.data(), image.pixels.size(),
                                               stride, options, progressReport, &report, &message);
    progressEnd(status == ZIRCONV_OK);
    // Handled before the status is looked at, so a comment delivered along with a failed decode is
    // still released. The bytes are copied by length first, because the library's buffer is gone
    // after the free.
    if (report.comment) {
        image.comment.assign(report.comment, report.commentLength);
        image.hasComment = true;
        lib.ZirConv_FreeComment(report.comment);
    }
    if (status != ZIRCONV_OK) {
        error = "cannot decode JPEG " + path + ": " + reasonOf(lib, status, message);
        return BaselineResult::Failed;
    }
    // libjpeg completed the image although the data is damaged or cut short.
    if (report.warningCount > 0) {
        // A warning does not change the result: the caller gets Done with a usable image and this
        // text beside it.
        warning = path +
                  ": the JPEG data is damaged or incomplete; parts of the image are made "
                  "up (" +
                  report.firstWarning + ")";
    }
    return BaselineResult::Done;
}

}  // namespace convert
