/*
 * Generates synthetic images, writes them as TIFFs and checks them on the way back, either through
 * the ZirConv calls or through libtiff alone, so that each side can be tested against the other.
 * Pixels and colour maps are computed from a TestImage's seed, so writer and checker need share no
 * stored data and a single row can be checked alone. writeThrough and OpenedTiff hide which of the
 * three opens is in use. Fields are set before rows are written, and handles are closed before the
 * bytes are collected. The list of received messages is shared by the whole process, so a test
 * clears it before counting.
 */
#include "tiff/tiff_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zirconv_test {

// The result becomes part of googletest case names, so it has to be made of letters, digits or
// underscores.
const char *layoutName(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8:
            return "Gray8";
        case PixelLayout::Rgb8:
            return "Rgb8";
        case PixelLayout::Gray16:
            return "Gray16";
        case PixelLayout::Palette8:
            return "Palette8";
    }
    // Reached only for a value outside the enumerators. With no default above, compilers can warn
    // when a new layout has no branch.
    return "?";
}

const char *openKindName(OpenKind kind) {
    switch (kind) {
        case OpenKind::Name:
            return "Name";
        case OpenKind::Descriptor:
            return "Descriptor";
        case OpenKind::Stream:
            return "Stream";
    }
    return "?";
}

uint16_t bitsPerSample(PixelLayout layout) {
    return layout == PixelLayout::Gray16 ? 16 : 8;
}

// A palette pixel is one sample, an index into the colour map, so only Rgb8 has three.
uint16_t samplesPerPixel(PixelLayout layout) {
    return layout == PixelLayout::Rgb8 ? 3 : 1;
}

uint16_t photometric(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Rgb8:
            return PHOTOMETRIC_RGB;
        case PixelLayout::Palette8:
            return PHOTOMETRIC_PALETTE;
        // Covers both grey layouts, in which 0 is black.
        default:
            return PHOTOMETRIC_MINISBLACK;
    }
}

// Counts bytes for samples stored side by side: 9 pixels of Gray16 give 9 * 1 * 2 = 18. Widening
// the width first keeps the product out of 32-bit arithmetic.
size_t scanlineBytes(const TestImage &image) {
    return static_cast<size_t>(image.width) * samplesPerPixel(image.layout) *
           (bitsPerSample(image.layout) / 8);
}

// Computes the bytes of one row from its number and the seed alone. With seed 4, byte 10 of row 10
// is 310 + 70 + 52 + 2 * 1 = 434, stored as 434 - 256 = 178. The last term depends on the row
// modulo 3, so rows are not just shifted copies of one another.
std::vector<uint8_t> expectedScanline(const TestImage &image, uint32_t row) {
    std::vector<uint8_t> line(scanlineBytes(image));
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<uint8_t>(row * 31u + i * 7u + image.seed * 13u + (i / 5) * (row % 3));
    return line;
}

// Gives one 16-bit value for each of the 256 indexes an 8-bit pixel can hold. With seed 4, entry 1
// of channel 2 is 257 * 3 + 404 + 2 = 1177; larger sums wrap at 65536. The channel enters twice,
// so mixed-up channels show.
std::vector<uint16_t> colourMapChannel(const TestImage &image, int channel) {
    std::vector<uint16_t> map(256);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<uint16_t>(i * 257u * (channel + 1) + image.seed * 101u + channel);
    return map;
}

// Split in two so that a test can set the fields once and write the rows in portions.
void writeImageThroughLibrary(TIFF *tif, const TestImage &image) {
    setFieldsThroughLibrary(tif, image);
    writeRowsThroughLibrary(tif, image, 0, image.height);
}

// Has to run before the first row is written, because libtiff refuses to change layout tags such
// as the width once writing has begun. A failed ASSERT returns from this function only, so the
// caller carries on.
void setFieldsThroughLibrary(TIFF *tif, const TestImage &image) {
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample(image.layout)), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel(image.layout)), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric(image.layout)), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_COMPRESSION, image.compression), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip), 1);
    // A double cannot travel in the integer argument of the plain set call, so resolutions have a
    // call of their own.
    EXPECT_EQ(ZirConv_TIFFSetField_Double(tif, TIFFTAG_XRESOLUTION, kXResolution), 1);
    EXPECT_EQ(ZirConv_TIFFSetField_Double(tif, TIFFTAG_YRESOLUTION, kYResolution), 1);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH), 1);
    // As a 16-bit pattern -1 is 0xFFFF, and expectImageThroughLibrary accordingly reads this tag
    // back as 65535.
    EXPECT_EQ(ZirConv_TIFFSetField_Int16(tif, TIFFTAG_MAXSAMPLEVALUE, -1), 1);
    // For a text tag the integer argument carries the string's address.
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_SOFTWARE, reinterpret_cast<intptr_t>(kSoftware)),
              1);
    if (image.layout == PixelLayout::Palette8) {
        // A colour map takes three arrays, more than the one-value set calls
        // carry: the host sets it with libtiff on the handle it was given.
        std::vector<uint16_t> r = colourMapChannel(image, 0), g = colourMapChannel(image, 1),
                              b = colourMapChannel(image, 2);
        // libtiff copies the three arrays, so the vectors may go out of scope right after the
        // call.
        EXPECT_EQ(TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data()), 1);
    }
    // Compared last because the row size follows from the width, samples and bits set above.
    EXPECT_EQ(static_cast<size_t>(ZirConv_TIFFScanlineSize(tif)), scanlineBytes(image));
}

// Writes the rows from first up to but not including end, so consecutive calls join up by passing
// one call's end as the next one's first.
void writeRowsThroughLibrary(TIFF *tif, const TestImage &image, uint32_t first, uint32_t end) {
    ASSERT_NE(tif, nullptr);
    for (uint32_t row = first; row < end; ++row) {
        // A fresh buffer for each row, because libtiff may change the caller's data while it
        // encodes.
        std::vector<uint8_t> line = expectedScanline(image, row);
        ASSERT_EQ(ZirConv_TIFFWriteScanline(tif, line.data(), row, 0), 1) << "row " << row;
    }
}

// Sets fewer tags than setFieldsThroughLibrary: no resolution, software or maximum sample value.
// Files made here therefore suit expectImageWithLibtiff, but would fail the tag checks of
// expectImageThroughLibrary.
void writeImageWithLibtiff(TIFF *tif, const TestImage &image) {
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample(image.layout));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel(image.layout));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric(image.layout));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, image.compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    if (image.layout == PixelLayout::Palette8) {
        std::vector<uint16_t> r = colourMapChannel(image, 0), g = colourMapChannel(image, 1),
                              b = colourMapChannel(image, 2);
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    for (uint32_t row = 0; row < image.height; ++row) {
        std::vector<uint8_t> line = expectedScanline(image, row);
        ASSERT_EQ(TIFFWriteScanline(tif, line.data(), row, 0), 1);
    }
}

namespace {

// T has to be the type libtiff stores for the tag, such as uint16_t for the compression; a
// narrower one would let the call write past the variable. A failed get is recorded and returns
// zero or null, which the caller's comparison then reports too.
template <typename T>
T fieldValue(TIFF *tif, uint32_t tag) {
    T value{};
    EXPECT_EQ(ZirConv_TIFFGetField(tif, tag, &value), 1) << "tag " << tag;
    return value;
}

}  // namespace

// Expects each tag that setFieldsThroughLibrary sets, so it fits files written by that function.
// The rows are read from 0 upwards, the order in which compressed strips decode without starting
// over.
void expectImageThroughLibrary(TIFF *tif, const TestImage &image) {
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(fieldValue<uint32_t>(tif, TIFFTAG_IMAGEWIDTH), image.width);
    EXPECT_EQ(fieldValue<uint32_t>(tif, TIFFTAG_IMAGELENGTH), image.height);
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE), bitsPerSample(image.layout));
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL), samplesPerPixel(image.layout));
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_PHOTOMETRIC), photometric(image.layout));
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_COMPRESSION), image.compression);
    EXPECT_EQ(fieldValue<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP), kRowsPerStrip);
    // Resolutions are rationals, handed out as float.
    EXPECT_FLOAT_EQ(fieldValue<float>(tif, TIFFTAG_XRESOLUTION), static_cast<float>(kXResolution));
    EXPECT_FLOAT_EQ(fieldValue<float>(tif, TIFFTAG_YRESOLUTION), static_cast<float>(kYResolution));
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
    EXPECT_EQ(fieldValue<uint16_t>(tif, TIFFTAG_MAXSAMPLEVALUE), 65535);
    // The string belongs to the handle and is valid only while that is open. EXPECT_STREQ copes
    // with null, so a missing tag gives a plain failure.
    const char *software = fieldValue<const char *>(tif, TIFFTAG_SOFTWARE);
    EXPECT_STREQ(software, kSoftware);

    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // For this tag libtiff hands out pointers to its own three arrays, which must not be freed
    // here.
    int32_t hasMap = ZirConv_TIFFGetField3(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
    if (image.layout == PixelLayout::Palette8) {
        ASSERT_EQ(hasMap, 1);
        uint16_t *channels[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c) {
            std::vector<uint16_t> expected = colourMapChannel(image, c);
            ASSERT_NE(channels[c], nullptr);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), channels[c]))
                << "channel " << c;
        }
    } else {
        // An image without a palette has no colour map, and the get reports that as 0.
        EXPECT_EQ(hasMap, 0);
    }

    // An ASSERT, because the read below fills as many bytes as the handle's row size says, and the
    // buffer is sized from the image.
    ASSERT_EQ(static_cast<size_t>(ZirConv_TIFFScanlineSize(tif)), scanlineBytes(image));
    std::vector<uint8_t> line(scanlineBytes(image));
    for (uint32_t row = 0; row < image.height; ++row) {
        ASSERT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), row, 0), 1) << "row " << row;
        EXPECT_EQ(line, expectedScanline(image, row)) << "row " << row;
    }
}

// Checks only tags that both writers set, so it accepts files from either of them and a handle
// from any of the opens.
void expectImageWithLibtiff(TIFF *tif, const TestImage &image) {
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, compression = 0;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression), 1);
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);
    EXPECT_EQ(bits, bitsPerSample(image.layout));
    EXPECT_EQ(samples, samplesPerPixel(image.layout));
    EXPECT_EQ(compression, image.compression);
    std::vector<uint8_t> line(scanlineBytes(image));
    ASSERT_EQ(static_cast<size_t>(TIFFScanlineSize(tif)), line.size());
    for (uint32_t row = 0; row < image.height; ++row) {
        ASSERT_EQ(TIFFReadScanline(tif, line.data(), row, 0), 1) << "row " << row;
        EXPECT_EQ(line, expectedScanline(image, row)) << "row " << row;
    }
}

// Writes one directory per image, in order, and returns the finished file. The result is empty if
// the temporary file cannot be opened, with the failure already recorded.
std::vector<uint8_t> tiffBytesFromLibtiff(const std::vector<TestImage> &directories) {
    TempFile file("libtiff.tif");
    TIFF *tif = TIFFOpen(file.path().c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) return {};
    for (const TestImage &image : directories) {
        writeImageWithLibtiff(tif, image);
        // Ends the current image and starts an empty directory for the next one.
        EXPECT_EQ(TIFFWriteDirectory(tif), 1);
    }
    // The file is complete only after the close, so it must come before readFile.
    TIFFClose(tif);
    return readFile(file.path());
}

// Returns the TIFF's bytes alone, whichever way it was written, so that the results for different
// kinds can be compared directly.
std::vector<uint8_t> writeThrough(OpenKind kind, const TestImage &image) {
    switch (kind) {
        case OpenKind::Name: {
            TempFile file("by-name.tif");
            TIFF *tif = ZirConv_TIFFOpen(file.path().c_str(), "w");
            writeImageThroughLibrary(tif, image);
            ZirConv_TIFFClose(tif);
            return readFile(file.path());
        }
        case OpenKind::Descriptor: {
            TempFile file("by-descriptor.tif");
            int fd = file.openForWriting();
            EXPECT_GE(fd, 0);
            TIFF *tif = ZirConv_TIFFFdOpen(fd, file.path().c_str(), "w", 0x5eed);
            writeImageThroughLibrary(tif, image);
            ZirConv_TIFFClose(tif);
            // Asked before readFile, since the next file to be opened may be given the same
            // descriptor number.
            EXPECT_FALSE(descriptorIsOpen(fd)) << "the handle closes its descriptor";
            return readFile(file.path());
        }
        case OpenKind::Stream: {
            std::vector<uint8_t> prefix(kStreamWritePrefix, 0xA5);
            // The stream starts at the end of the filler, so the TIFF is appended there and its
            // base is kStreamWritePrefix.
            MemoryStream stream(prefix, kStreamWritePrefix);
            TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
            writeImageThroughLibrary(tif, image);
            ZirConv_TIFFClose(tif);
            EXPECT_EQ(stream.closeCalls, 0);
            EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), stream.data.begin()))
                << "bytes before the TIFF are left alone";
            // Drops the filler so that the result begins with the TIFF's header, as with the other
            // two kinds.
            return std::vector<uint8_t>(stream.data.begin() + kStreamWritePrefix,
                                        stream.data.end());
        }
    }
    return {};
}

// Keeps the file or stream in a member, because the handle goes on reading from it for as long as
// this object lives.
OpenedTiff::OpenedTiff(OpenKind kind, const std::vector<uint8_t> &bytes) {
    switch (kind) {
        case OpenKind::Name:
            file_ = std::make_unique<TempFile>(bytes, "read.tif");
            tif_ = ZirConv_TIFFOpen(file_->path().c_str(), "r");
            break;
        case OpenKind::Descriptor:
            file_ = std::make_unique<TempFile>(bytes, "read.tif");
            tif_ = ZirConv_TIFFFdOpen(file_->openForReading(), "read.tif", "r", -1);
            break;
        case OpenKind::Stream:
            // The TIFF sits behind filler, so reading works only if offsets are counted from the
            // position at open.
            stream_ =
                std::make_unique<MemoryStream>(embed(bytes, kStreamReadPrefix), kStreamReadPrefix);
            tif_ = ZirConv_TIFF_StreamOpen(stream_.get(), "memory", "r",
                                           static_cast<int32_t>(bytes.size()));
            break;
    }
}

// The body runs before the members are destroyed, so the stream or file still exists while the
// handle closes.
OpenedTiff::~OpenedTiff() {
    ZirConv_TIFFClose(tif_);
}

// Puts prefix bytes of 0x5A before the TIFF and pads with 0xC3 up to totalLength, so a stray read
// shows which side it came from. With a prefix of 1000 and a total of 7000, a 300-byte TIFF gets
// 5700 bytes of padding. A total that is already reached changes nothing.
std::vector<uint8_t> embed(const std::vector<uint8_t> &tiff, size_t prefix, size_t totalLength) {
    std::vector<uint8_t> bytes(prefix, 0x5A);
    bytes.insert(bytes.end(), tiff.begin(), tiff.end());
    if (bytes.size() < totalLength) bytes.resize(totalLength, 0xC3);
    return bytes;
}

StderrCapture::StderrCapture() {
    // Sends out text that is still buffered, so that it reaches the real standard error and not
    // the capture file.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(file_.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Tested before dup2, so a failed capture leaves standard error where it was.
    if (saved_ < 0 || fd < 0) throw std::runtime_error("cannot capture standard error");
    dup2(fd, STDERR_FILENO);
    // Standard error now refers to the file by itself, so this second descriptor is no longer
    // needed.
    close(fd);
}

StderrCapture::~StderrCapture() {
    restore();
}

// Can be called repeatedly: text() and the destructor both use it, and a saved_ of -1 marks the
// work as done.
void StderrCapture::restore() {
    if (saved_ < 0) return;
    // Buffered text has to go into the file before the descriptor is switched back, or it would be
    // missing from the capture.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
}

// Ends the capture before reading the file, so anything printed afterwards goes to the real
// standard error.
std::string StderrCapture::text() {
    restore();
    std::vector<uint8_t> bytes = readFile(file_.path());
    return std::string(bytes.begin(), bytes.end());
}

// A list created on first use and returned by reference, so the handler and the tests work on the
// same one and a test can clear it.
std::vector<ReceivedMessage> &receivedMessages() {
    static std::vector<ReceivedMessage> messages;
    return messages;
}

// Formats straight away, because args is valid only during the call. Text beyond 1023 characters
// is cut off, and a null module is recorded as an empty string.
void recordingErrorHandler(const char *module, const char *format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    receivedMessages().push_back({module ? module : "", format ? format : "", text});
}

// The answer holds only until another descriptor is opened, since the system reuses closed
// numbers.
bool descriptorIsOpen(int fd) {
    return handleIsOpen(fd);
}

}  // namespace zirconv_test
