// A JPEG or lossless JPEG into a BottomUpImage, by stream or descriptor.
#include "host_file.h"
#include "jpeg_io.h"
#include "jpeg_messages.h"
#include "progress.h"

namespace convert {

namespace {

int componentsDelivered(const JpegFrame &frame, bool lossless) {
    // The lossless import gives B,G,R for three components and the first
    // component otherwise; the baseline import gives every component.
    if (lossless) return frame.components == 3 ? 3 : 1;
    return frame.components;
}

} // namespace

bool readJpeg(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
              const JpegFrame &frame, bool lossless, IoMode io, bool showProgress,
              BottomUpImage &image, std::string &error) {
    int components = componentsDelivered(frame, lossless);
    if (!lossless && components != 1 && components != 3 && components != 4) {
        error = path + ": JPEG with " + std::to_string(components) +
                " components (only grey, colour and CMYK are supported)";
        return false;
    }
    if (!image.allocate(frame.width, frame.height, components, error)) return false;
    int32_t stride = static_cast<int32_t>(image.stride());
    int32_t width = static_cast<int32_t>(frame.width);
    int32_t height = static_cast<int32_t>(frame.height);
    char *comment = nullptr;
    int32_t commentLength = 0;
    int32_t ok = 0;

    progressBegin("reading " + path, showProgress);
    if (io == IoMode::Stream) {
        MappedFileStream stream(file);
        ok = lossless ? lib.ZirConv_LosslessJPEG_Import_FromStream(
                            &stream, image.pixels.data(), width, height, stride, progressReport)
                      : lib.ZirConv_JPEG_Import_FromStream(&stream, image.pixels.data(), width,
                                                           height, stride, progressReport,
                                                           &comment, &commentLength);
    } else {
        int fd = openHostFile(path, error);
        if (fd < 0) {
            progressEnd(false);
            return false;
        }
        ok = lossless ? lib.ZirConv_LosslessJPEG_Import(fd, image.pixels.data(), width, height,
                                                       stride, progressReport)
                      : lib.ZirConv_JPEG_Import2(fd, image.pixels.data(), width, height, stride,
                                                 progressReport, &comment, &commentLength);
        closeHostFile(fd);
    }
    progressEnd(ok == 1);

    if (comment) {
        image.comment.assign(comment, static_cast<size_t>(commentLength > 0 ? commentLength : 0));
        image.hasComment = true;
        lib.ZirConv_FreeComment(comment);
    }
    if (ok != 1) {
        // The lossless decoder reports no reason, only the failure.
        error = lossless ? "cannot decode lossless JPEG " + path + " (damaged or unsupported data)"
                         : jpegFailure("cannot decode JPEG", path);
        return false;
    }
    return true;
}

} // namespace convert
