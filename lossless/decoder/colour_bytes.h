// B, G, R bytes of the legacy import for three-component frames, at a few
// instructions per sample and with exactly the bytes of the plain formulas:
//
//   B = clamp(Y + (Cb * 128) / 72), R = clamp(Y + (Cr * 128) / 92),
//   G = clamp((128 * Y - 39 * R - 14 * B) / 75)
//
// (divisions truncating toward zero, clamp to 0..255), where Y is the sample
// shifted by the point transform and Cb, Cr are their output bytes less 128.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zirconv::lossless {

// Y from 483 up gives B = G = R = 255 whatever Cb and Cr: the Cb term is at
// least (-128 * 128) / 72 = -227 and the Cr term at least -178, so B and R
// reach 256 before clamping, and 128 * 483 - 39 * 255 - 14 * 255 = 48309 is
// far above 75 * 255. Y is therefore capped at 511 first, which keeps the sums
// below small and bounded (a shifted 16-bit sample reaches 2^31).
constexpr uint32_t kLumaCap = 511;

inline uint32_t cappedLuma(uint16_t sample, int pointTransform) {
    return std::min(static_cast<uint32_t>(sample) << pointTransform, kLumaCap);
}

// The Cb and Cr terms for each output byte of Cb or Cr, and a clamp to a byte
// for every capped Y plus either term: Y + term lies in [-227, 511 + 225].
struct ColourTables {
    static constexpr int kClampOffset = 227;
    static constexpr int kClampSize = kClampOffset + static_cast<int>(kLumaCap) + 226;

    int16_t blueTerm[256] = {};
    int16_t redTerm[256] = {};
    uint8_t clamp[kClampSize] = {};

    constexpr ColourTables() {
        for (int byte = 0; byte < 256; ++byte) {
            blueTerm[byte] = static_cast<int16_t>(((byte - 128) * 128) / 72);
            redTerm[byte] = static_cast<int16_t>(((byte - 128) * 128) / 92);
        }
        for (int i = 0; i < kClampSize; ++i) {
            int value = i - kClampOffset;
            clamp[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
};

inline constexpr ColourTables kColourTables{};

// clamp((128 * Y - 39 * R - 14 * B) / 75) for a capped Y (0..511) and bytes R
// and B. The numerator lies in [-39 * 255 - 14 * 255, 128 * 511] =
// [-13515, 65408]; a negative one, and any below 75, gives 0, and any from
// 75 * 255 = 19125 up gives 255, so only 0..19125 needs dividing. There the
// quotient is (n * 27963) >> 21: as 27963 * 75 = 2^21 + 73, with n = 75 q + r
// (r at most 74) the product over 2^21 is q + r / 75 + 73 n / (75 * 2^21),
// whose integer part is q while 73 n < 2^21, i.e. for every n up to 28728.
// The tests check every numerator of the range against the division.
inline uint8_t greenByte(uint32_t luma, uint32_t red, uint32_t blue) {
    int32_t numerator = static_cast<int32_t>(128 * luma) - static_cast<int32_t>(39 * red) -
                        static_cast<int32_t>(14 * blue);
    uint32_t bounded = static_cast<uint32_t>(std::clamp<int32_t>(numerator, 0, 75 * 255));
    return static_cast<uint8_t>((bounded * 27963) >> 21);
}

// One Y, Cb, Cr pixel as B, G, R at `out`, from the capped Y and the pair's
// two terms.
inline void writeBgrPixel(uint32_t luma, int blueTerm, int redTerm, uint8_t *out) {
    const uint8_t *clamp = kColourTables.clamp + ColourTables::kClampOffset;
    uint8_t blue = clamp[static_cast<int>(luma) + blueTerm];
    uint8_t red = clamp[static_cast<int>(luma) + redTerm];
    out[0] = blue;
    out[1] = greenByte(luma, red, blue);
    out[2] = red;
}

// An interleaved row of `width` pixels whose three samples come in frame
// order (components 0, 1, 2), as bytes B, G, R (components 2, 1, 0).
void emitBgrFromFrameOrder(const uint16_t *row, int32_t width, int pointTransform, uint8_t *out);

// A row of Y, Y, Cb, Cr pairs (Cb and Cr at `cbAt` and `crAt` in each
// four-sample pair) as B, G, R bytes; an odd last column uses its pair's
// first Y.
void emitBgrFromYCbCrPairs(const uint16_t *row, int32_t width, int cbAt, int crAt,
                           int pointTransform, uint8_t *out);

}  // namespace zirconv::lossless
