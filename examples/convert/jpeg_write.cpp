// A BottomUpImage as a baseline JPEG, by stream or file name.
#include <cerrno>
#include <cstring>

#include "host_file.h"
#include "jpeg_io.h"
#include "jpeg_messages.h"
#include "progress.h"

namespace convert {

namespace {

// Opens the file for writing as the library does, but without truncating it
// (an output the library could create after all is removed by the caller).
std::string reasonFileCannotBeCreated(const std::string &path) {
    std::string reason;
    int32_t handle = createHostFile(path, IfExists::Keep, reason);
    if (handle < 0) return reason;
    closeHostFile(handle);
    return "the library gave no reason";
}

}  // namespace

bool writeJpeg(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image,
               int quality, const std::string *comment, IoMode io, bool showProgress,
               std::string &error) {
    if (image.components != 1 && image.components != 3) {
        error = "only grey and colour images can be written as JPEG (this one has " +
                std::to_string(image.components) + " components)";
        return false;
    }
    if (image.width > 65500 || image.height > 65500) {
        error = "the image is too large for JPEG (at most 65500 pixels a side)";
        return false;
    }
    const void *commentBytes = comment ? comment->data() : nullptr;
    uint32_t commentLength = comment ? static_cast<uint32_t>(comment->size()) : 0;
    int32_t width = static_cast<int32_t>(image.width);
    int32_t height = static_cast<int32_t>(image.height);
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
                                              quality, progressReport, commentBytes, commentLength);
        // The library never closes a host's stream; closing is ours, and a
        // failed flush is a failed write.
        if (stream.Close() != 0 && ok == 1) {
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
        // The export by name says nothing when it cannot create the file;
        // the operating system tells why when asked the same way.
        error = !jpegMessagePending() && io == IoMode::File
                    ? "cannot write JPEG " + path + ": " + reasonFileCannotBeCreated(path)
                    : jpegFailure("cannot write JPEG", path);
        return false;
    }
    return true;
}

}  // namespace convert
