/*
 * Loads pictures from JPEG and TIFF files into plain structures that tests can compare value by
 * value. The 8-bit JPEG paths take the size from the file's header, let the library fill a buffer
 * of that size, and reorder it through fromBottomUp. The TIFF readers use libtiff alone, so what
 * the program wrote is judged without the library under test. The 16-bit paths need no reordering
 * and keep the samples as they are delivered. A file that cannot be opened by libtiff, decoded or
 * read in the expected form ends in a std::runtime_error, while largestDifference reports a
 * mismatch in its return value.
 */
#include "decoded_images.h"

#include <tiffio.h>

#include <cstdlib>
#include <stdexcept>

#include "input_format.h"
#include "support/memory_stream.h"
#include "support/test_files.h"
#include "zirconv.h"

namespace host_test {

namespace {

// Turns the reader's false-and-message result into an exception that names the file, so importJpeg
// can use the frame's sizes without checking again.
convert::JpegFrame frameOf(const std::vector<uint8_t> &data, const std::string &path) {
    convert::JpegFrame frame;
    std::string error;
    if (!convert::readJpegFrame(data.data(), data.size(), frame, error))
        throw std::runtime_error(path + ": " + error);
    return frame;
}

}  // namespace

Pixels fromBottomUp(uint32_t width, uint32_t height, int components,
                    const std::vector<uint8_t> &bottomUp) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.components = components;
    // The same stride steps through source and result, so the rows passed in must be packed
    // without padding. A 4-pixel colour row takes 12 bytes.
    size_t stride = size_t(width) * components;
    p.bytes.resize(stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        // Row 0 of the result is the last row of the source. With height 3, y = 0 reads row 2 and
        // y = 2 reads row 0.
        const uint8_t *src = &bottomUp[(height - 1 - y) * stride];
        uint8_t *dst = &p.bytes[y * stride];
        for (uint32_t x = 0; x < width; ++x) {
            // With three components, index 2 - c swaps the outer two and leaves green in place. A
            // grey byte is copied as it is.
            for (int c = 0; c < components; ++c)
                dst[x * components + c] = src[x * components + (components == 3 ? 2 - c : c)];
        }
    }
    return p;
}

Pixels readTiffPage(const std::string &path, int page) {
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) throw std::runtime_error("libtiff cannot open " + path);
    Pixels p;
    // TIFFGetField writes through untyped variadic pointers, so these must have exactly the 16-bit
    // type libtiff stores for the two tags.
    uint16_t bits = 0, samples = 0;
    // The conditions run from left to right and stop at the first failure. The depth and sample
    // count are thus compared only after they were read, and from the chosen page.
    bool ok = TIFFSetDirectory(tif, static_cast<tdir_t>(page)) &&
              TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) &&
              TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height) &&
              TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) &&
              TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) && bits == 8 &&
              (samples == 1 || samples == 3);
    if (ok) {
        p.components = samples;
        size_t stride = size_t(p.width) * samples;
        p.bytes.resize(stride * p.height);
        // A failed row stops the loop and leaves ok false, so a page read only in part is thrown
        // out below and not returned.
        for (uint32_t y = 0; ok && y < p.height; ++y)
            ok = TIFFReadScanline(tif, &p.bytes[y * stride], y, 0) == 1;
        // libtiff keeps ownership of this string, so it is copied into the result before the file
        // is closed. Without the tag the comment stays empty.
        char *description = nullptr;
        if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
            p.comment = description;
    }
    // Closing comes before the check of ok, so the handle is released on the throwing path too.
    TIFFClose(tif);
    if (!ok) throw std::runtime_error(path + " is not an 8-bit grey or RGB TIFF page");
    return p;
}

namespace {

ZirConvLosslessInfo losslessInfoOf(const std::vector<uint8_t> &data, const std::string &path) {
    ZirConvLosslessInfo info{};
    // The structures tell the library their own size, so both size fields are set before the call.
    info.size = sizeof info;
    ZirConvMessage message{};
    message.size = sizeof message;
    if (ZirConv_LosslessJPEG_ReadInfo_FromMemory(data.data(), data.size(), &info, &message) !=
        ZIRCONV_OK)
        throw std::runtime_error(path + ": " + message.text);
    return info;
}

}  // namespace

Pixels importLossless(const std::string &path) {
    std::vector<uint8_t> data = zirconv_test::readFile(path);
    ZirConvLosslessInfo info = losslessInfoOf(data, path);
    std::vector<uint8_t> buffer(info.legacyTotalBytes);
    zirconv_test::MemoryStream stream(data);
    // Success is the value 1 for the import calls, whereas the ReadInfo and Decode16 calls are
    // compared with ZIRCONV_OK.
    if (ZirConv_LosslessJPEG_Import_FromStream(&stream, buffer.data(), 0, 0, info.legacyBytesPerRow,
                                               nullptr) != 1)
        throw std::runtime_error("the library cannot import " + path);
    // The bytes per pixel are passed as the component count, which relies on the import buffer
    // having one byte per component.
    return fromBottomUp(static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                        info.legacyBytesPerPixel, buffer);
}

Samples16 decodeLosslessFull(const std::string &path) {
    std::vector<uint8_t> data = zirconv_test::readFile(path);
    ZirConvLosslessInfo info = losslessInfoOf(data, path);
    Samples16 image;
    image.width = static_cast<uint32_t>(info.width);
    image.height = static_cast<uint32_t>(info.height);
    image.components = info.components;
    // The header's total is in bytes and the vector holds 16-bit samples, hence the half. 2400
    // bytes make 1200 samples.
    image.samples.resize(info.fullTotalBytes / 2);
    if (ZirConv_LosslessJPEG_Decode16_FromMemory(data.data(), data.size(), image.samples.data(),
                                                 info.fullTotalBytes, info.fullBytesPerRow, nullptr,
                                                 nullptr) != ZIRCONV_OK)
        throw std::runtime_error("the library cannot decode " + path);
    return image;
}

Samples16 readTiffPage16(const std::string &path, int page) {
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) throw std::runtime_error("libtiff cannot open " + path);
    Samples16 image;
    uint16_t bits = 0, samples = 0;
    bool ok = TIFFSetDirectory(tif, static_cast<tdir_t>(page)) &&
              TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width) &&
              TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.height) &&
              TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) &&
              TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) && bits == 16;
    if (ok) {
        image.components = samples;
        // This counts samples, not bytes, because it indexes a vector of 16-bit values. libtiff
        // hands the samples over in the machine's byte order, so they can be compared directly.
        size_t rowSamples = size_t(image.width) * samples;
        image.samples.resize(rowSamples * image.height);
        for (uint32_t y = 0; ok && y < image.height; ++y)
            ok = TIFFReadScanline(tif, &image.samples[y * rowSamples], y, 0) == 1;
    }
    TIFFClose(tif);
    if (!ok) throw std::runtime_error(path + " is not a 16-bit TIFF page");
    return image;
}

Pixels importJpeg(const std::string &path) {
    std::vector<uint8_t> data = zirconv_test::readFile(path);
    convert::JpegFrame frame = frameOf(data, path);
    // One byte per component and no row padding, which matches the row length given to the import
    // and the packed rows fromBottomUp expects.
    std::vector<uint8_t> buffer(size_t(frame.width) * frame.height * frame.components);
    zirconv_test::MemoryStream stream(data);
    char *comment = nullptr;
    int32_t length = 0;
    if (ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0,
                                       static_cast<int32_t>(frame.width) * frame.components,
                                       nullptr, &comment, &length) != 1)
        throw std::runtime_error("the library cannot import " + path);
    Pixels p = fromBottomUp(frame.width, frame.height, frame.components, buffer);
    // The given length is used rather than a terminating zero, so a comment with a zero byte
    // inside is kept whole.
    if (comment) p.comment.assign(comment, static_cast<size_t>(length));
    // The library allocated the comment and has its own function to release it. The text was
    // copied on the line before.
    ZirConv_FreeComment(comment);
    return p;
}

int largestDifference(const Pixels &a, const Pixels &b) {
    // Two bytes differ by at most 255, so 256 cannot be mistaken for a real difference. Two empty
    // images count as equal and give 0.
    if (a.width != b.width || a.height != b.height || a.components != b.components ||
        a.bytes.size() != b.bytes.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        int d = std::abs(int(a.bytes[i]) - int(b.bytes[i]));
        if (d > worst) worst = d;
    }
    return worst;
}

}  // namespace host_test
