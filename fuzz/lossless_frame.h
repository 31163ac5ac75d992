// Finds what a lossless JPEG stream claims about its image, the way the
// decoder's marker reader walks the headers: SOI first, then segments skipped
// by their length until the frame header (SOF0, SOF1 or SOF3) and the first
// scan header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirconv_fuzz {

struct LosslessFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    int scanComponents = 0;  // 0 when no scan header was found
};

inline bool findLosslessFrame(const uint8_t *data, size_t size, LosslessFrame &frame) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t i = 2;
    bool haveFrame = false;
    auto word = [&](size_t at) -> int { return at + 1 < size ? data[at] << 8 | data[at + 1] : -1; };
    while (i < size) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < size && data[i] == 0xFF) ++i;
        if (i >= size) break;
        int code = data[i++];
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9)) continue;
        if (code == 0xC0 || code == 0xC1 || code == 0xC3) {
            if (haveFrame) return true;
            int y = word(i + 3), x = word(i + 5);
            if (y <= 0 || x <= 0) return false;
            frame.height = static_cast<uint32_t>(y);
            frame.width = static_cast<uint32_t>(x);
            haveFrame = true;
        } else if (code == 0xDA) {
            if (i + 2 < size) frame.scanComponents = data[i + 2];
            return haveFrame;
        }
        int length = word(i);
        if (length < 0) break;
        i += length > 2 ? static_cast<size_t>(length) : 2;
    }
    return haveFrame;
}

}  // namespace zirconv_fuzz
