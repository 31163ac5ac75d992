/*
 * Decodes and encodes JPEG through the library, by stream object or by file as IoMode chooses.
 * captureJpegMessages has to run first, because the library's reason for a failure arrives only
 * through the handler and waits in lastJpegMessage, which all calls share. Reading sizes the
 * buffer from the frame header, imports, and takes over the comment before judging the result.
 * Writing rejects unsuitable images before it touches the output. Both pair progressBegin with
 * progressEnd on their failure paths too.
 */
#include "jpeg_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "progress.h"

namespace convert {

namespace {

// The message handler has no context argument, so the last text waits here
// until the failing call returns.
std::string lastJpegMessage;

void storeJpegMessage(const char *caption, const char *text) {
    (void)caption; // always "JPEG error:"; the program says what failed itself
    // The text is copied, so it does not matter how long the library keeps its own. Null becomes
    // an empty string, which jpegFailure takes as no reason given.
    lastJpegMessage = text ? text : "";
}

std::string jpegFailure(const char *what, const std::string &path) {
    std::string message = std::string(what) + " " + path;
    if (!lastJpegMessage.empty()) message += ": " + lastJpegMessage;
    // Cleared once used, so that a later failure without a message of its own does not repeat this
    // one.
    lastJpegMessage.clear();
    return message;
}

// The result sizes the pixel buffer and its stride, so it has to match what the chosen import
// writes: a four-component frame counts as 1 when lossless and as 4 when baseline.
int componentsDelivered(const JpegFrame &frame, bool lossless) {
    // The lossless import gives B,G,R for three components and the first
    // component otherwise; the baseline import gives every component.
    if (lossless) return frame.components == 3 ? 3 : 1;
    return frame.components;
}

} // namespace

void captureJpegMessages(ZirConvLibrary &lib) { lib.ZirConv_SetMessageHandler(storeJpegMessage); }

bool readJpeg(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
              const JpegFrame &frame, bool lossless, IoMode io, bool showProgress,
              BottomUpImage &image, std::string &error) {
    int components = componentsDelivered(frame, lossless);
    // The lossless count needs no check, having already been reduced to 1 or 3.
    if (!lossless && components != 1 && components != 3 && components != 4) {
        error = path + ": JPEG with " + std::to_string(components) +
                " components (only grey, colour and CMYK are supported)";
        return false;
    }
    if (!image.allocate(frame.width, frame.height, components, error)) return false;
    // allocate() has refused row sizes above INT32_MAX and more than 1 GiB in total, so these
    // three casts keep their values. A colour image 1000 pixels wide has a stride of 3000.
    int32_t stride = static_cast<int32_t>(image.stride());
    int32_t width = static_cast<int32_t>(frame.width);
    int32_t height = static_cast<int32_t>(frame.height);
    // These stay null and 0 for a lossless JPEG, whose import calls take no comment arguments.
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
        // The descriptor belongs to this function and is closed below whether or not the import
        // succeeds; O_CLOEXEC keeps it out of any program started meanwhile.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            progressEnd(false);
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        ok = lossless ? lib.ZirConv_LosslessJPEG_Import(fd, image.pixels.data(), width, height,
                                                       stride, progressReport)
                      : lib.ZirConv_JPEG_Import2(fd, image.pixels.data(), width, height, stride,
                                                 progressReport, &comment, &commentLength);
        close(fd);
    }
    progressEnd(ok == 1);

    // Handled before the result is tested, so the library's buffer is freed even when decoding
    // failed. The text is taken by its length, with a negative one treated as 0.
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

bool writeJpeg(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image,
               int quality, const std::string *comment, IoMode io, bool showProgress,
               std::string &error) {
    if (image.components != 1 && image.components != 3) {
        error = "only grey and colour images can be written as JPEG (this one has " +
                std::to_string(image.components) + " components)";
        return false;
    }
    // 65500 is libjpeg's own limit, slightly below the 65535 that the 16-bit size fields can hold.
    // Testing it here means a file already at the path is not truncated for an image that cannot
    // be written.
    if (image.width > 65500 || image.height > 65500) {
        error = "the image is too large for JPEG (at most 65500 pixels a side)";
        return false;
    }
    const void *commentBytes = comment ? comment->data() : nullptr;
    uint32_t commentLength = comment ? static_cast<uint32_t>(comment->size()) : 0;
    int32_t width = static_cast<int32_t>(image.width);
    int32_t height = static_cast<int32_t>(image.height);
    // No component count is passed to the export; the stride implies it. For a width of 100, a
    // stride of 100 means grey and 300 means colour.
    int32_t stride = static_cast<int32_t>(image.stride());
    int32_t ok = 0;

    progressBegin("writing " + path, showProgress);
    if (io == IoMode::Stream) {
        StdioFileStream stream;
        if (!stream.create(path, error)) {
            progressEnd(false);
            return false;
        }
        ok = lib.ZirConv_JPEG_Export_ToStream(&stream, image.pixels.data(), width, height, stride,
                                              quality, progressReport, commentBytes,
                                              commentLength);
        // The library never closes a host's stream; closing is ours, and a
        // failed flush is a failed write.
        if (stream.Close() != 0 && ok == 1) {
            // Reached only when the export succeeded and the close did not. After a failed export
            // the stream is closed as well, but the library's message is reported instead.
            progressEnd(false);
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    } else {
        ok = lib.ZirConv_JPEG_Export2(path.c_str(), image.pixels.data(), width, height, stride,
                                      quality, progressReport, commentBytes, commentLength);
    }
    progressEnd(ok == 1);
    if (ok != 1) {
        error = jpegFailure("cannot write JPEG", path);
        return false;
    }
    return true;
}

} // namespace convert
