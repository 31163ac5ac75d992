// Samples into a lossless JPEG through the library's encoder, by stream or
// descriptor.
#include <cstring>
#include <vector>

#include "host_file.h"
#include "lossless_io.h"
#include "progress.h"

namespace convert {

namespace {

// The 8-bit image as the encoder takes it: top-down, R,G,B.
std::vector<uint8_t> topDownSamples(const BottomUpImage &image) {
    // Same size and stride as the source, so any padding at the end of a row is kept. For colour
    // rows those bytes stay zero, as the loop writes only the pixels.
    std::vector<uint8_t> out(image.pixels.size());
    const size_t stride = image.stride();
    for (uint32_t y = 0; y < image.height; ++y) {
        // The flip to top-down rests on imageRow(y); the output rows are simply filled in order
        // from the start of the buffer.
        const uint8_t *in = image.imageRow(y);
        uint8_t *row = out.data() + y * stride;
        if (image.components == 3) {
            for (uint32_t x = 0; x < image.width; ++x) {
                // Swaps the outer two bytes of each pixel: 10,20,30 stored as B,G,R goes out as
                // 30,20,10.
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        } else {
            // Grey has no channel order to change, so the whole row is copied, padding included.
            std::memcpy(row, in, stride);
        }
    }
    return out;
}

}  // namespace

bool writeLosslessJpeg(ZirConvLibrary &lib, const std::string &path, const FullPrecisionImage &full,
                       const BottomUpImage &image, int predictor, const std::string *comment,
                       IoMode io, bool showProgress, int &predictorWritten, std::string &error) {
    // The presence of 16-bit samples decides the source; when there are any, `image` is not
    // consulted at all.
    const bool sixteen = !full.samples.empty();
    // Declared outside the branch because `samples` points into it on the 8-bit path and must stay
    // valid until the encoder returns.
    std::vector<uint8_t> bytes;
    const void *samples;
    int32_t bytesPerSample, width, height, components, precision, stride;
    if (sixteen) {
        samples = full.samples.data();
        bytesPerSample = 2;
        width = static_cast<int32_t>(full.width);
        height = static_cast<int32_t>(full.height);
        components = full.components;
        precision = full.precision;
        // rowSamples counts 16-bit samples and the encoder takes its stride in bytes: 300 samples
        // a row give 600.
        stride = static_cast<int32_t>(full.rowSamples() * 2);
    } else {
        if (image.components != 1 && image.components != 3) {
            error = "only grey and colour images can be written as lossless JPEG";
            return false;
        }
        bytes = topDownSamples(image);
        samples = bytes.data();
        bytesPerSample = 1;
        width = static_cast<int32_t>(image.width);
        height = static_cast<int32_t>(image.height);
        components = image.components;
        precision = 8;
        stride = static_cast<int32_t>(image.stride());
    }
    ZirConvLosslessEncodeOptions options{};
    options.size = sizeof options;
    options.predictor = predictor;
    options.progress = progressReport;
    // A null or empty comment leaves the zeroed pointer and length in place, which is how an empty
    // --comment results in none being written. Otherwise the options only borrow the caller's
    // string, which has to outlive the encode.
    if (comment && !comment->empty()) {
        options.comment = comment->data();
        options.commentLength = static_cast<uint32_t>(comment->size());
    }
    ZirConvMessage message{};
    message.size = sizeof message;
    ZirConvStatus status;
    progressBegin("writing " + path, showProgress);
    if (io == IoMode::Stream) {
        StdioFileStream stream;
        if (!stream.create(path, error)) {
            progressEnd(false);
            return false;
        }
        status = lib.ZirConv_LosslessJPEG_Encode_ToStream(&stream, samples, bytesPerSample, width,
                                                          height, components, precision, stride,
                                                          &options, &message);
        // Buffered data may reach the disk only at the close, so a failed close turns success into
        // an I/O error. An earlier encoder failure keeps its own status, as it is the first cause.
        if (stream.Close() != 0 && status == ZIRCONV_OK) status = ZIRCONV_IO_ERROR;
    } else {
        std::string reason;
        // The reason goes into its own string because the final error puts the path in front of
        // it.
        int32_t fd = createHostFile(path, IfExists::Truncate, reason);
        if (fd < 0) {
            progressEnd(false);
            error = "cannot create " + path + ": " + reason;
            return false;
        }
        status = lib.ZirConv_LosslessJPEG_Encode_ToFile(fd, samples, bytesPerSample, width, height,
                                                        components, precision, stride, &options,
                                                        &message);
        // Same rule as for the stream, but closeHostFile returns true for success where Close
        // returns 0.
        if (!closeHostFile(fd) && status == ZIRCONV_OK) status = ZIRCONV_IO_ERROR;
    }
    progressEnd(status == ZIRCONV_OK);
    // Has to come after the encode: with the automatic choice, the predictor used is read back
    // from the options struct the library was given.
    predictorWritten = predictor == ZIRCONV_PREDICTOR_AUTO ? options.chosenPredictor : predictor;
    if (status != ZIRCONV_OK) {
        // The library's detail is added in brackets only when there is one, so an empty message
        // does not leave "()" behind.
        error = "cannot write lossless JPEG " + path + ": " + lib.ZirConv_StatusText(status) +
                (message.text[0] ? std::string(" (") + message.text + ")" : std::string());
        return false;
    }
    return true;
}

}  // namespace convert
