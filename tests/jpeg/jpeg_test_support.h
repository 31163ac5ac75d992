// Helpers of the JPEG tests: pictures made and decoded by libjpeg itself as
// the reference, libjpeg's own message texts, capture of the message handler
// and of progress reports, and the marker segments of a JPEG file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "zirconv.h"

namespace jpeg_test {

enum class Kind { Gray, YCbCr, RgbColourSpace, Cmyk, Ycck };

struct Picture {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> samples;  // top-down, components interleaved, rows packed
};

// A picture with some structure in every component.
Picture makePicture(int width, int height, int components, uint32_t seed = 1);

struct EncodeOptions {
    Kind kind = Kind::YCbCr;
    int quality = 85;
    bool progressive = false;
    int lumaH = 2, lumaV = 2;  // sampling factors of the first component
    int restartInterval = 0;   // in MCUs
    std::vector<std::string> comments;
};

// libjpeg's encoding of `picture` (its components in the order libjpeg takes).
std::vector<uint8_t> encodeWithLibjpeg(const Picture &picture, const EncodeOptions &options);

// libjpeg's decoding with its default parameters: the reference result.
Picture decodeWithLibjpeg(const std::vector<uint8_t> &jpeg);

// What the import must leave in a buffer pre-filled with `fill`: `decoded`
// placed top-down as it is, or bottom-up with colour pixels as B,G,R and only
// whole pixels when the stride is short.
std::vector<uint8_t> expectedBuffer(const Picture &decoded, bool bottomUp, int32_t stride,
                                    uint8_t fill);

// libjpeg's own text for a message code and its integer parameters.
std::string libjpegMessage(int code, const std::vector<int> &parameters = {});

// Captures what reaches the message handler while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;
    // caption, text
    const std::vector<std::pair<std::string, std::string>> &messages() const;

private:
    ZirConvMessageHandler previous_;
};

// Records the percentages passed to progress().
struct ProgressLog {
    static std::vector<int32_t> values;
    static void record(int32_t percent) { values.push_back(percent); }
};

// rows done * 100 / rows, rounded, for rows done = 0 .. rows - 1.
std::vector<int32_t> expectedProgress(int rows);

struct Segment {
    uint8_t marker;             // the byte after 0xFF
    size_t offset;              // of the 0xFF
    std::vector<uint8_t> body;  // without the length bytes
};

// The marker segments from SOI up to and including SOS.
std::vector<Segment> headerSegments(const std::vector<uint8_t> &jpeg);

// Memory whose end lies right before a page that must not be touched.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;
    uint8_t *data() { return data_; }

private:
    void *mapping_;
    size_t mappingSize_;
    uint8_t *data_;
};

}  // namespace jpeg_test
