// The records the import and export workers run their codec on. Both are
// local variables of their worker.
#pragma once

#include <cstdint>

#include "jpeg/error_manager.h"
#include "jpeg/libjpeg.h"

namespace zirconv {

// The decompressor comes first, so the decompressor pointer libjpeg hands to
// the comment processor also leads to the comment out-values.
struct DecompressContext {
    jpeg_decompress_struct decompressor;
    // The caller's comment cells; set only when the caller asked for the
    // comment, and read only then.
    char **commentOut;
    int32_t *commentLengthOut;
    JpegErrorManager errors;
};

struct CompressContext {
    JpegErrorManager errors;
    jpeg_compress_struct compressor;
};

inline DecompressContext *contextOf(j_decompress_ptr decompressor) {
    return reinterpret_cast<DecompressContext *>(decompressor);
}

}  // namespace zirconv
