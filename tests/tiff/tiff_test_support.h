// Fixtures shared by the TIFF tests: small images of known content, writers
// and readers through each of the three opens, a recording host stream and
// capture of standard error.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "support/test_files.h"
#include "zirconv.h"

namespace zirconv_test {

enum class PixelLayout { Gray8, Rgb8, Gray16, Palette8 };
enum class OpenKind { Name, Descriptor, Stream };

const char *layoutName(PixelLayout layout);
const char *openKindName(OpenKind kind);

// One directory's image: layout, compression, size and the seed of its
// pixel pattern.
struct TestImage {
    PixelLayout layout;
    uint16_t compression;
    uint32_t width;
    uint32_t height;
    uint32_t seed;
};

uint16_t bitsPerSample(PixelLayout layout);
uint16_t samplesPerPixel(PixelLayout layout);
uint16_t photometric(PixelLayout layout);
size_t scanlineBytes(const TestImage &image);
// The content of one row: a pattern that differs by row, column and seed.
std::vector<uint8_t> expectedScanline(const TestImage &image, uint32_t row);
// A colour map with 256 entries per channel, distinct per channel and seed.
std::vector<uint16_t> colourMapChannel(const TestImage &image, int channel);

constexpr uint32_t kRowsPerStrip = 5;
constexpr double kXResolution = 300.5;
constexpr double kYResolution = 72.25;
constexpr const char *kSoftware = "zirconv test writer";

// Writes every field and row of `image` through the library's entry points.
void writeImageThroughLibrary(TIFF *tif, const TestImage &image);
// The same in two steps: every field, then rows [first, end).
void setFieldsThroughLibrary(TIFF *tif, const TestImage &image);
void writeRowsThroughLibrary(TIFF *tif, const TestImage &image, uint32_t first, uint32_t end);
// Writes the same with libtiff directly, as a host using libtiff would.
void writeImageWithLibtiff(TIFF *tif, const TestImage &image);
// Checks every field and row of the current directory through the library's
// entry points.
void expectImageThroughLibrary(TIFF *tif, const TestImage &image);
// Checks the basic fields and all rows with libtiff's own calls.
void expectImageWithLibtiff(TIFF *tif, const TestImage &image);

// Bytes of a TIFF holding `directories`, written with libtiff directly.
std::vector<uint8_t> tiffBytesFromLibtiff(const std::vector<TestImage> &directories);

// Bytes in front of the TIFF in the host streams of the tests.
constexpr int32_t kStreamWritePrefix = 777;
constexpr int32_t kStreamReadPrefix = 1000;

// Writes `image` through the given open and returns the TIFF's bytes. The
// stream open writes into a stream that already holds kStreamWritePrefix
// bytes, and checks they survive.
std::vector<uint8_t> writeThrough(OpenKind kind, const TestImage &image);

// A TIFF opened for reading through one of the opens, with whatever it lives
// in, closed on destruction.
class OpenedTiff {
public:
    OpenedTiff(OpenKind kind, const std::vector<uint8_t> &bytes);
    ~OpenedTiff();
    OpenedTiff(const OpenedTiff &) = delete;
    OpenedTiff &operator=(const OpenedTiff &) = delete;

    TIFF *get() const { return tif_; }

private:
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<MemoryStream> stream_;
    TIFF *tif_ = nullptr;
};

// A host stream that also records where each read started and how long it
// was.
class RecordingStream : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    struct ReadCall {
        int32_t position;
        uint32_t count;
    };
    int32_t Read(void *buffer, uint32_t count) override {
        reads.push_back({pos, count});
        return MemoryStream::Read(buffer, count);
    }
    std::vector<ReadCall> reads;
};

// Bytes, then the TIFF bytes, then padding up to `totalLength` (if longer).
std::vector<uint8_t> embed(const std::vector<uint8_t> &tiff, size_t prefix, size_t totalLength = 0);

// Redirects standard error (descriptor 2) into a temporary file until
// `text()` or destruction.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // Restores standard error and returns what was written meanwhile.
    std::string text();

private:
    void restore();
    TempFile file_{"stderr.txt"};
    int saved_ = -1;
};

// What an installed error handler received, with the message formatted.
struct ReceivedMessage {
    std::string module;
    std::string format;
    std::string text;
};
// An error handler that appends to receivedMessages().
void recordingErrorHandler(const char *module, const char *format, va_list args);
std::vector<ReceivedMessage> &receivedMessages();

// Whether descriptor `fd` is open in this process.
bool descriptorIsOpen(int fd);

}  // namespace zirconv_test
