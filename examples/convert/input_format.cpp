/*
 * Recognises a file by its first bytes and walks JPEG marker segments to reach the frame header or
 * a comment. Both walks start behind the two SOI bytes, step over markers that carry no length,
 * and jump from segment to segment by the big-endian length. They give up at the first scan or the
 * end-of-image marker, because what follows a scan header is compressed data, not segments.
 * Truncated headers end in false.
 */
#include "input_format.h"

namespace convert {

namespace {

bool isFrameMarker(uint8_t marker) {
    // C0..CF are frame headers except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// No length field follows these markers, so the walks must look for the next marker at once
// instead of reading two bytes as a length.
bool isStandalone(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);  // TEM, RSTn
}

uint16_t be16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

InputKind detectContainer(const uint8_t *data, size_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return InputKind::Jpeg;
    // The number 42 is stored in the byte order the first two letters announce: 42, 0 after II
    // (little-endian) and 0, 42 after MM (big-endian). BigTIFF has 43 there and so comes out as
    // Unknown.
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)))
        return InputKind::Tiff;
    return InputKind::Unknown;
}

bool readJpegFrame(const uint8_t *data, size_t size, JpegFrame &frame, std::string &error) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        error = "not a JPEG file (no start-of-image marker)";
        return false;
    }
    size_t pos = 2;
    for (;;) {
        // Fill bytes (extra 0xFF) may stand before any marker.
        while (pos < size && data[pos] == 0xFF && pos + 1 < size && data[pos + 1] == 0xFF) ++pos;
        if (pos + 2 > size) break;
        if (data[pos] != 0xFF) {
            error = "corrupt JPEG header (expected a marker at byte " + std::to_string(pos) + ")";
            return false;
        }
        uint8_t marker = data[pos + 1];
        pos += 2;
        if (isStandalone(marker)) continue;
        if (marker == 0xD9 || marker == 0xDA) {
            error = "the JPEG data has no frame header before its first scan";
            return false;
        }
        if (pos + 2 > size) break;
        // The length counts its own two bytes but not the marker. Bytes 00 10 give 16, and since
        // pos stands on the length field, adding 16 lands on the next marker. A value below 2
        // could not even cover the field itself.
        uint16_t length = be16(data + pos);
        if (length < 2) {
            error = "corrupt JPEG header (segment length below 2)";
            return false;
        }
        if (isFrameMarker(marker)) {
            // Counted from pos, the length takes bytes 0-1, the precision 2, the height 3-4, the
            // width 5-6 and the component count 7, hence the 8 bytes required.
            if (length < 8 || pos + 8 > size) break;
            frame.sofType = marker - 0xC0;
            frame.precision = data[pos + 2];
            frame.height = be16(data + pos + 3);
            frame.width = be16(data + pos + 5);
            frame.components = data[pos + 7];
            if (frame.width == 0 || frame.height == 0) {
                error = "the JPEG frame header gives no image size (a DNL marker is not supported)";
                return false;
            }
            if (frame.components == 0) {
                error = "the JPEG frame header has no components";
                return false;
            }
            return true;
        }
        // pos is at most size - 2 here, so the subtraction cannot wrap. A segment that ends
        // exactly at size passes, and the next round then stops for lack of a marker.
        if (size - pos < length) break;
        pos += length;
    }
    error = "the JPEG data ends before its frame header";
    return false;
}

// The comment is assigned only when the result is true; otherwise the caller's string keeps what
// it had.
bool readJpegComment(const uint8_t *data, size_t size, std::string &comment) {
    constexpr uint8_t kComment = 0xFE;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t pos = 2;
    // The segments before the first scan, as readJpegFrame walks them; a
    // lossless JPEG may carry its comment before or after the frame header.
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // a fill byte
            ++pos;
            continue;
        }
        pos += 2;
        if (isStandalone(marker)) continue;
        if (marker == 0xD9 || marker == 0xDA) return false;
        const uint16_t length = be16(data + pos);
        if (length < 2 || size - pos < length) return false;
        if (marker == kComment) {
            // Assigned by count, so zero bytes inside the text survive. A length of 2 gives an
            // empty comment, which still counts as found.
            comment.assign(reinterpret_cast<const char *>(data + pos + 2), length - 2u);
            return true;
        }
        pos += length;
    }
    return false;
}

const char *describeKind(InputKind kind) {
    switch (kind) {
        case InputKind::Jpeg:
            return "JPEG";
        case InputKind::LosslessJpeg:
            return "lossless JPEG";
        case InputKind::Tiff:
            return "TIFF";
        case InputKind::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace convert
