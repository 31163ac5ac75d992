// Feeds a decompressor from a ByteStream in 4096-byte pieces. A stream that
// fails (or returns a count it cannot have delivered) ends the decoding with
// libjpeg's read-error message; one with nothing to read at all, with its
// empty-input message.
#pragma once

#include "jpeg/libjpeg.h"
#include "zirconv.h"

namespace zirconv {

constexpr size_t kJpegInputBufferSize = 4096;

struct StreamSourceManager {
    jpeg_source_mgr library;
    ByteStream *stream;   // borrowed: never closed, never moved back
    JOCTET *buffer;       // kJpegInputBufferSize bytes
    boolean startOfFile;  // TRUE until a fill has delivered data
    boolean reachedEnd;   // TRUE once the stream has reported the end of the data
};

// Installs the stream source on a created decompressor, before
// jpeg_read_header. The manager and its buffer live in the permanent pool and
// are reused when a source is installed again on the same decompressor.
void jpeg_stream_src(j_decompress_ptr decompressor, ByteStream *stream);

}  // namespace zirconv
