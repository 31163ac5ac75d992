#include "lossless/decoder/markers.h"

#include "lossless/decoder/byte_input.h"

namespace zirconv::lossless {

int searchMarker(DecoderContext &ctx) {
    for (;;) {
        int c = readByte(ctx);
        while (c != 0xFF) {
            if (c < 0) return -1;
            c = readByte(ctx);
        }
        do {
            c = readByte(ctx);
        } while (c == 0xFF);
        if (c != 0) return c;  // a code, or -1 at the end of the data
    }
}

}  // namespace zirconv::lossless
