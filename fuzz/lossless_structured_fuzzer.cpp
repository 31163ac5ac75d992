// Structure-aware lossless target. The input is read as
//
//   byte 0       precision - 2 (mod 15)            -> P 2..16
//   bytes 1-2    width - 1   (10 bits)
//   byte 3       height - 1
//   byte 4       bits 0-1 scan components - 1, bit 2 first component H = 2,
//                bits 3-4 frame components beyond the scan's, bit 5 two tables
//   byte 5       predictor (mod 10: 8 and 9 are invalid on purpose)
//   byte 6       point transform (low 4 bits)
//   bytes 7-8    restart interval in MCUs
//   bytes 9-24   Huffman code counts per length, 1..16
//   then         the symbols (as many as the counts add up to), and
//   the rest     entropy-coded data
//
// and wrapped in SOI, SOF3, DHT, DRI, SOS and EOI, so that the mutations land
// in the entropy decoder and the row reconstruction instead of being refused
// by the marker reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_buffer.h"
#include "fuzz/guarded_buffer.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

class Writer {
public:
    void byte(int b) { out.push_back(static_cast<uint8_t>(b)); }
    void word(int w) {
        byte(w >> 8);
        byte(w & 0xFF);
    }
    std::vector<uint8_t> out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 25) return 0;
    const int precision = 2 + data[0] % 15;
    const int width = 1 + ((data[1] | data[2] << 8) & 0x3FF);
    const int height = 1 + data[3];
    const int scanComponents = 1 + (data[4] & 3);
    const bool twoSample = (data[4] & 4) != 0;
    const int frameComponents = std::min(4, scanComponents + ((data[4] >> 3) & 3));
    const bool twoTables = (data[4] & 0x20) != 0;
    const int predictor = data[5] % 10;
    const int pointTransform = data[6] & 0x0F;
    const int restartInterval = data[7] << 8 | data[8];

    size_t pos = 9;
    int counts[16];
    int symbols = 0;
    for (int i = 0; i < 16; ++i) {
        counts[i] = data[pos++];
        symbols += counts[i];
    }
    if (symbols > 256 || pos + static_cast<size_t>(symbols) > size) return 0;

    Writer w;
    w.word(0xFFD8);
    w.word(0xFFC3);
    w.word(8 + 3 * frameComponents);
    w.byte(precision);
    w.word(height);
    w.word(width);
    w.byte(frameComponents);
    for (int c = 0; c < frameComponents; ++c) {
        w.byte(c + 1);
        w.byte(c == 0 && twoSample ? 0x21 : 0x11);
        w.byte(0);
    }
    const int tables = twoTables ? 2 : 1;
    w.word(0xFFC4);
    w.word(2 + tables * (17 + symbols));
    for (int t = 0; t < tables; ++t) {
        w.byte(t);
        for (int count : counts) w.byte(count);
        for (int s = 0; s < symbols; ++s) w.byte(data[pos + static_cast<size_t>(s)]);
    }
    pos += static_cast<size_t>(symbols);
    if (restartInterval) {
        w.word(0xFFDD);
        w.word(4);
        w.word(restartInterval);
    }
    w.word(0xFFDA);
    w.word(6 + 2 * scanComponents);
    w.byte(scanComponents);
    for (int c = 0; c < scanComponents; ++c) {
        w.byte(c + 1);
        w.byte((c % tables) << 4);
    }
    w.byte(predictor);
    w.byte(0);
    w.byte(pointTransform);
    w.out.insert(w.out.end(), data + pos, data + size);
    w.word(0xFFD9);

    // Sized from the frame, through the info call, as a careful host sizes
    // it; the full-precision decode gets its own buffer. Both end at an
    // inaccessible page.
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    const std::vector<uint8_t> &jpeg = w.out;
    if (ZirConv_LosslessJPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), &info, nullptr) !=
        ZIRCONV_OK) {
        return 0;
    }
    // Legacy members of 0: the legacy import refuses the frame.
    int32_t result = 0;
    if (info.legacyTotalBytes != 0) {
        zirconv_fuzz::GuardedBuffer legacy(static_cast<size_t>(info.legacyTotalBytes));
        if (legacy.empty()) return 0;
        zirconv_test::MemoryStream stream(jpeg);
        result = ZirConv_LosslessJPEG_Import_FromStream(&stream, legacy.data(), 0, 0,
                                                        info.legacyBytesPerRow, nullptr);
        if (result != 0 && result != 1) __builtin_trap();
    }
    if (info.fullBytesPerRow == 0) return 0;
    zirconv_fuzz::GuardedBuffer full(static_cast<size_t>(info.fullTotalBytes));
    if (full.empty()) return 0;
    ZirConvStatus status = ZirConv_LosslessJPEG_Decode16_FromMemory(
        jpeg.data(), jpeg.size(), reinterpret_cast<uint16_t *>(full.data()), full.size(),
        info.fullBytesPerRow, nullptr, nullptr);
    // Both outputs decode the same data; the full-precision one needs every
    // component of the frame, the legacy one maybe fewer.
    if (status == ZIRCONV_OK && result != 1 && info.legacyTotalBytes != 0) __builtin_trap();
    // The info call answers for this decode: after its OK, only coded data
    // it did not decode can make the decode fail.
    if (status != ZIRCONV_OK && status != ZIRCONV_CORRUPT_DATA &&
        status != ZIRCONV_DATA_ENDS_EARLY && status != ZIRCONV_OUT_OF_MEMORY) {
        __builtin_trap();
    }
    return 0;
}
