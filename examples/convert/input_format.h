// What an input file holds, told from its bytes rather than its name. The
// size of a JPEG that libjpeg decodes comes from the library
// (ZirConv_JPEG_ReadInfo_*); the frame header is read here only for a JPEG
// libjpeg does not decode, to find a lossless one and its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace convert {

enum class InputKind { Jpeg, LosslessJpeg, Tiff, Unknown };

struct JpegFrame {
    int sofType = 0;    // n of the SOFn marker
    int precision = 0;  // bits per sample
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
};

// JPEG by its SOI marker, TIFF by its byte-order mark and magic number. A
// JPEG is lossless when its frame is SOF3; the frame is found with
// readJpegFrame, so this only looks at the first bytes.
InputKind detectContainer(const uint8_t *data, size_t size);

// Walks the marker segments from SOI up to the first frame header (SOFn) and
// reads it. Returns false with the reason in `error` when there is none or
// the data ends first.
bool readJpegFrame(const uint8_t *data, size_t size, JpegFrame &frame, std::string &error);

// The body of the first comment segment (COM) before the first scan, for a
// JPEG whose comment the library does not hand over (lossless JPEG). False
// when there is none or the headers end first.
bool readJpegComment(const uint8_t *data, size_t size, std::string &comment);

const char *describeKind(InputKind kind);

}  // namespace convert
