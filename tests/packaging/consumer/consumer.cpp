// A C++ host of libzirconv: derives its own ByteStream and hands it to the
// stream entry points. Prints what failed and exits non-zero.
#include <zirconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Passes a host-defined, in-memory ByteStream to the library's stream entry points and checks what
// comes back. One check sends a picture and a comment through JPEG export and import; the other
// writes a TIFF behind a 12-byte host header and reads it from there. Writing and reading share
// the stream's single position, so each check seeks back before it reads. Failures are counted,
// and main turns them into the exit code.
int failures = 0;

void expect(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "consumer_cxx: FAILED: %s\n", what);
        ++failures;
    }
}

// The host's container: a growing byte vector.
class VectorStream : public ByteStream {
public:
    // Copies no more than what is left and returns that number, 0 at the end. Seek may put the
    // position beyond the data; left is then 0 instead of a wrapped subtraction.
    int32_t Read(void *buffer, uint32_t count) override {
        size_t left = position < bytes.size() ? bytes.size() - position : 0;
        size_t n = count < left ? count : left;
        if (n) std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return static_cast<int32_t>(n);
    }
    int32_t Seek(int32_t offset, int32_t origin) override {
        long long base = origin == 0   ? 0
                         : origin == 1 ? static_cast<long long>(position)
                         : origin == 2 ? static_cast<long long>(bytes.size())
                                       : -1;
        // An unknown origin gives a base of -1 and is refused here even when a positive offset
        // would make the sum valid. With 100 bytes held, offset -10 from origin 2 gives 90. A
        // target past the end is accepted.
        if (base < 0 || base + offset < 0) return -1;
        position = static_cast<size_t>(base + offset);
        return static_cast<int32_t>(position);
    }
    int32_t Write(const void *buffer, uint32_t count) override {
        // Writing inside the data overwrites it, and the vector grows only when the end is passed.
        // A gap left by an earlier Seek is filled with zeros by resize.
        if (position + count > bytes.size()) bytes.resize(position + count);
        if (count) std::memcpy(bytes.data() + position, buffer, count);
        position += count;
        // Success is reported as 1, not as a byte count as in Read.
        return 1;
    }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return static_cast<int32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;
    size_t position = 0;
};

constexpr int width = 48, height = 32;

// The index is split into column and row: i = 50 is x = 2, y = 1 and gives 10, 7, 200. The largest
// values, 47 * 5 = 235 and 31 * 7 = 217, fit in a byte.
std::vector<uint8_t> picture() {  // bottom-up B,G,R
    std::vector<uint8_t> bgr(width * height * 3);
    for (int i = 0; i < width * height; ++i) {
        bgr[3 * i] = static_cast<uint8_t>(i % width * 5);
        bgr[3 * i + 1] = static_cast<uint8_t>(i / width * 7);
        bgr[3 * i + 2] = 200;
    }
    return bgr;
}

void jpegThroughStream() {
    std::vector<uint8_t> pixels = picture();
    const std::string comment = "written by consumer_cxx";
    VectorStream stream;
    expect(
        ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), width, height, width * 3, 95, nullptr,
                                     comment.data(), static_cast<uint32_t>(comment.size())) == 1,
        "ZirConv_JPEG_Export_ToStream");
    expect(stream.bytes.size() > 2 && stream.bytes[0] == 0xFF && stream.bytes[1] == 0xD8,
           "the stream holds a JPEG");

    // The export left the position behind the data it wrote, so the import would find nothing
    // without this.
    stream.Seek(0, 0);
    std::vector<uint8_t> decoded(pixels.size());
    char *text = nullptr;
    int32_t textLength = 0;
    int progressCalls = 0;
    // The progress lambda captures nothing, so it can become a plain function pointer. It reaches
    // the local counter through this static pointer, which must be set before the import starts.
    static int *calls;
    calls = &progressCalls;
    expect(ZirConv_JPEG_Import_FromStream(
               &stream, decoded.data(), 0, 0, width * 3, [](int32_t) { ++*calls; }, &text,
               &textLength) == 1,
           "ZirConv_JPEG_Import_FromStream");
    expect(progressCalls == height, "progress is reported before every row");
    expect(text && std::string(text, static_cast<size_t>(textLength)) == comment,
           "the comment comes back");
    // Freed only after the comparison, which made its own copy of the text; the pointer is not
    // used afterwards.
    ZirConv_FreeComment(text);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(decoded[i]) - int(pixels[i])));
    expect(worst <= 24, "the decoded JPEG is close to the picture");
}

void tiffThroughStream() {
    const uint32_t tagWidth = 256, tagLength = 257, tagBits = 258, tagPhotometric = 262;
    VectorStream stream;
    stream.Write("host header ", 12);  // the TIFF starts where the stream stands
    struct tiff *tif = ZirConv_TIFF_StreamOpen(&stream, "in memory", "w", 0);
    expect(tif != nullptr, "ZirConv_TIFF_StreamOpen for writing");
    if (!tif) return;
    // One byte per pixel: no samples-per-pixel tag is set below, and the TIFF default is 1.
    std::vector<uint8_t> row(width);
    ZirConv_TIFFSetField(tif, tagWidth, width);
    ZirConv_TIFFSetField(tif, tagLength, height);
    ZirConv_TIFFSetField(tif, tagBits, 8);
    ZirConv_TIFFSetField(tif, tagPhotometric, 1);  // min-is-black
    for (int y = 0; y < height; ++y) {
        // The sum can pass 255 and wraps: x = 47, y = 31 gives 266, stored as 10. The reading loop
        // applies the same cast, so wrapped values still match.
        for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(x * 5 + y);
        expect(ZirConv_TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1,
               "ZirConv_TIFFWriteScanline");
    }
    ZirConv_TIFFClose(tif);
    expect(std::memcmp(stream.bytes.data(), "host header ", 12) == 0,
           "the bytes before the TIFF are untouched");

    // Back to where the TIFF starts, just after the 12 header bytes. The length passed to the open
    // call leaves those bytes out as well.
    stream.Seek(12, 0);
    tif = ZirConv_TIFF_StreamOpen(&stream, "in memory", "r",
                                  static_cast<int32_t>(stream.bytes.size() - 12));
    expect(tif != nullptr, "ZirConv_TIFF_StreamOpen for reading");
    if (!tif) return;
    uint32_t readHeight = 0;
    expect(ZirConv_TIFFGetField(tif, tagLength, &readHeight) == 1 && readHeight == height,
           "ZirConv_TIFFGetField gives the height");
    bool same = true;
    for (int y = 0; y < height; ++y) {
        if (ZirConv_TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0) != 1)
            same = false;
        // Once false, same stays false, so a later good row cannot hide an earlier bad one.
        for (int x = 0; x < width; ++x) same = same && row[x] == static_cast<uint8_t>(x * 5 + y);
    }
    expect(same, "the rows read back unchanged");
    ZirConv_TIFFClose(tif);
}

}  // namespace

int main() {
    jpegThroughStream();
    tiffThroughStream();
    if (failures) return 1;
    std::printf("consumer_cxx: all checks passed\n");
    return 0;
}
