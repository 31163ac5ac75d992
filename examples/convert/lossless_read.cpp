// A lossless JPEG into a FullPrecisionImage or a BottomUpImage, by stream or
// descriptor, sized from the library's own reading of the headers.
#include <cstring>

#include "host_file.h"
#include "lossless_io.h"
#include "progress.h"

namespace convert {

namespace {

// Second byte of the SOF3 marker (FF C3), which opens a lossless Huffman-coded frame.
constexpr int kLosslessFrameMarker = 0xC3;

// Gives each call a message with its size filled in and an empty text, so decodeFailure and
// trimmed can read it even when the library wrote nothing.
ZirConvMessage emptyMessage() {
    ZirConvMessage message{};
    message.size = sizeof message;
    return message;
}

// The decoder's texts end in a newline; error lines get their own.
std::string trimmed(const char *text) {
    // Only the end is trimmed: "bad table \n" becomes "bad table", while newlines inside the text
    // stay.
    std::string out(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string decodeFailure(const std::string &path, ZirConvStatus status,
                          const ZirConvMessage &message, ZirConvLibrary &lib) {
    return "cannot decode lossless JPEG " + path + ": " + lib.ZirConv_StatusText(status) + " (" +
           trimmed(message.text) + ")";
}

}  // namespace

LosslessHeaders readLosslessHeaders(ZirConvLibrary &lib, const MappedFile &file) {
    LosslessHeaders headers;
    headers.info.size = sizeof headers.info;
    ZirConvMessage message = emptyMessage();
    // Reads from the mapped bytes whatever the I/O mode; the mode matters only for the decode that
    // follows.
    headers.status = lib.ZirConv_LosslessJPEG_ReadInfo_FromMemory(file.data(), file.size(),
                                                                  &headers.info, &message);
    // Taken from the frame marker, not from the status, so a lossless file with broken headers
    // gives isLossless together with a failing status. The info starts zeroed, so a reading that
    // never reached a frame gives false.
    headers.isLossless = headers.info.frameMarker == kLosslessFrameMarker;
    headers.message = trimmed(message.text);
    return headers;
}

bool wantsFullPrecision(const ZirConvLosslessInfo &info) {
    // 12-bit grey qualifies and so does 12-bit RGB with a horizontal sampling of 1. Three
    // components with a sampling of 2 do not, nor does any image of 8 bits or fewer.
    bool greyOrRgb =
        info.components == 1 || (info.components == 3 && info.firstHorizontalSampling == 1);
    return info.precision > 8 && greyOrRgb;
}

bool readLosslessFull(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
                      const ZirConvLosslessInfo &info, IoMode io, bool showProgress,
                      FullPrecisionImage &image, std::string &error) {
    const uint64_t limit = uint64_t(1) << 31;  // 2 GiB of samples
    // Tested before any memory is asked for, because the size comes from the file's headers.
    // Exactly 2 GiB still passes; zero is refused with the same text.
    if (info.fullTotalBytes == 0 || info.fullTotalBytes > limit) {
        error = path + ": image too large for this program";
        return false;
    }
    try {
        // The total is in bytes and the vector holds 16-bit samples, so 30000 bytes become 15000
        // elements. A failed allocation is turned into an error text rather than leaving the
        // function as an exception.
        image.samples.assign(static_cast<size_t>(info.fullTotalBytes / 2), 0);
    } catch (const std::bad_alloc &) {
        error = "not enough memory for " + path;
        return false;
    }
    // The description is filled in before the decode, so after a failure the image still has
    // dimensions and samples; only the return value says whether they count.
    image.width = static_cast<uint32_t>(info.width);
    image.height = static_cast<uint32_t>(info.height);
    image.components = info.components;
    image.precision = info.precision;

    ZirConvMessage message = emptyMessage();
    ZirConvStatus status;
    // The capacity passed on is measured from the vector itself, so the library is told what was
    // really allocated.
    size_t size = image.samples.size() * sizeof(uint16_t);
    progressBegin("reading " + path, showProgress);
    if (io == IoMode::Stream) {
        MappedFileStream stream(file);
        status = lib.ZirConv_LosslessJPEG_Decode16_FromStream(
            &stream, image.samples.data(), size, info.fullBytesPerRow, progressReport, &message);
    } else {
        int fd = openHostFile(path, error);
        // openHostFile has already put its reason in error; the progress display begun above still
        // has to be ended before returning.
        if (fd < 0) {
            progressEnd(false);
            return false;
        }
        status = lib.ZirConv_LosslessJPEG_Decode16_FromFile(
            fd, image.samples.data(), size, info.fullBytesPerRow, progressReport, &message);
        // Closed before the status is examined, so success and failure both release the
        // descriptor.
        closeHostFile(fd);
    }
    progressEnd(status == ZIRCONV_OK);
    if (status != ZIRCONV_OK) {
        error = decodeFailure(path, status, message, lib);
        return false;
    }
    return true;
}

bool readLossless8(ZirConvLibrary &lib, const std::string &path, const MappedFile &file,
                   const ZirConvLosslessInfo &info, IoMode io, bool showProgress,
                   BottomUpImage &image, std::string &error) {
    // Uses the legacy bytes per pixel from the header reading, not the full-precision sizes, so
    // this buffer is laid out for 8-bit samples.
    if (!image.allocate(static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                        info.legacyBytesPerPixel, error)) {
        return false;
    }
    int32_t stride = static_cast<int32_t>(image.stride());
    int32_t ok = 0;
    progressBegin("reading " + path, showProgress);
    if (io == IoMode::Stream) {
        MappedFileStream stream(file);
        // The legacy import takes no message struct and reports 1 for success, which is why the
        // result is kept as an int and the failure text below is fixed.
        ok = lib.ZirConv_LosslessJPEG_Import_FromStream(&stream, image.pixels.data(), info.width,
                                                        info.height, stride, progressReport);
    } else {
        int fd = openHostFile(path, error);
        if (fd < 0) {
            progressEnd(false);
            return false;
        }
        ok = lib.ZirConv_LosslessJPEG_Import(fd, image.pixels.data(), info.width, info.height,
                                             stride, progressReport);
        closeHostFile(fd);
    }
    progressEnd(ok == 1);
    if (ok != 1) {
        // The legacy import says nothing; the info call already passed, so
        // the damage lies in the coded data.
        error = "cannot decode lossless JPEG " + path + " (damaged data)";
        return false;
    }
    return true;
}

}  // namespace convert
