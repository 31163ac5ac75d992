// Hand-made lossless JPEG streams for the decoder's tests: segments written
// field by field, and entropy-coded data written from chosen codes and extra
// bits, so a test can state exactly which bytes the decoder meets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace lossless_test {

using Bytes = std::vector<uint8_t>;

struct FrameComponent {
    int id;
    int sampling;  // H in the high nibble, V in the low one
};

struct ScanComponent {
    int id;
    int tableByte;  // Td in the high nibble
};

class JpegBuilder {
public:
    JpegBuilder &soi() { return raw({0xFF, 0xD8}); }
    JpegBuilder &eoi() { return raw({0xFF, 0xD9}); }
    JpegBuilder &marker(int code) { return raw({0xFF, static_cast<uint8_t>(code)}); }
    JpegBuilder &raw(std::initializer_list<uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    JpegBuilder &raw(const Bytes &bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    JpegBuilder &word(int value) {
        return raw({static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    }
    // A segment with the given body; the length is computed unless given.
    JpegBuilder &segment(int code, const Bytes &body, int length = -1) {
        marker(code);
        word(length >= 0 ? length : static_cast<int>(body.size()) + 2);
        return raw(body);
    }
    JpegBuilder &sof(int code, int precision, int height, int width,
                     const std::vector<FrameComponent> &components, int length = -1) {
        Bytes body{static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8),
                   static_cast<uint8_t>(height),    static_cast<uint8_t>(width >> 8),
                   static_cast<uint8_t>(width),     static_cast<uint8_t>(components.size())};
        for (const FrameComponent &c : components) {
            body.insert(body.end(),
                        {static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.sampling), 0});
        }
        return segment(code, body, length);
    }
    JpegBuilder &sof3(int precision, int height, int width,
                      const std::vector<FrameComponent> &components = {{1, 0x11}}) {
        return sof(0xC3, precision, height, width, components);
    }
    // One table: index byte, 16 counts, symbols.
    static Bytes tableDefinition(int index, const std::vector<int> &counts, const Bytes &symbols) {
        Bytes body{static_cast<uint8_t>(index)};
        for (int length = 1; length <= 16; ++length) {
            body.push_back(static_cast<uint8_t>(
                length <= static_cast<int>(counts.size()) ? counts[length - 1] : 0));
        }
        body.insert(body.end(), symbols.begin(), symbols.end());
        return body;
    }
    JpegBuilder &dht(int index, const std::vector<int> &counts, const Bytes &symbols) {
        return segment(0xC4, tableDefinition(index, counts, symbols));
    }
    JpegBuilder &dri(int interval) {
        return segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
    }
    JpegBuilder &sos(const std::vector<ScanComponent> &components, int psv, int pointTransform,
                     int length = -1) {
        Bytes body{static_cast<uint8_t>(components.size())};
        for (const ScanComponent &c : components) {
            body.insert(body.end(),
                        {static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.tableByte)});
        }
        body.insert(body.end(),
                    {static_cast<uint8_t>(psv), 0, static_cast<uint8_t>(pointTransform)});
        return segment(0xDA, body, length);
    }
    const Bytes &bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// The test table used by most scans: categories 0..16 as symbols 0..16,
// with 4-bit codes for 0..13 (0000..1101) and 5-bit codes for 14..16
// (11100, 11101, 11110). 11111 starts no code.
inline std::vector<int> testTableCounts() {
    return {0, 0, 0, 14, 3};
}
inline Bytes testTableSymbols() {
    Bytes symbols;
    for (int s = 0; s <= 16; ++s) symbols.push_back(static_cast<uint8_t>(s));
    return symbols;
}

// Entropy-coded data written bit by bit, MSB first; 0xFF bytes get their
// stuffed 0x00, and the last byte is filled with one bits.
class BitWriter {
public:
    void bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    // A difference in the test table's code: category code, then extra bits.
    void difference(int32_t value) {
        int category = 0;
        uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
        while (category < 16 && (1u << category) <= magnitude) ++category;
        if (value == 32768) category = 16;
        testCode(category);
        if (category == 0 || category == 16) return;
        uint32_t extra = value >= 0 ? static_cast<uint32_t>(value)
                                    : static_cast<uint32_t>(value + (1 << category) - 1);
        bits(extra, category);
    }
    void testCode(int category) {
        if (category <= 13) {
            bits(static_cast<uint32_t>(category), 4);
        } else {
            bits(static_cast<uint32_t>(0x1C + category - 14), 5);
        }
    }
    // Fills the last byte with zero bits instead.
    void alignWithZeros() {
        while (count_ != 0) bit(0);
    }
    Bytes finish() {
        while (count_ != 0) bit(1);
        Bytes out = std::move(out_);
        out_.clear();
        return out;
    }

private:
    void bit(uint32_t b) {
        current_ = static_cast<uint8_t>((current_ << 1) | b);
        if (++count_ == 8) {
            out_.push_back(current_);
            if (current_ == 0xFF) out_.push_back(0x00);
            current_ = 0;
            count_ = 0;
        }
    }
    Bytes out_;
    uint8_t current_ = 0;
    int count_ = 0;
};

// Header of a one-component 8-bit image with the test table as table 0.
inline JpegBuilder grayHeader(int width, int height, int psv = 1, int pointTransform = 0,
                              int precision = 8) {
    JpegBuilder b;
    b.soi().sof3(precision, height, width).dht(0, testTableCounts(), testTableSymbols());
    b.sos({{1, 0x00}}, psv, pointTransform);
    return b;
}

}  // namespace lossless_test
