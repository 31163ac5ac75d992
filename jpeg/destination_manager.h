// Passes a compressor's output on to a ByteStream in 4096-byte pieces, with
// one shorter last piece (none when the data fills whole pieces).
#pragma once

#include "jpeg/libjpeg.h"
#include "zirconv.h"

namespace zirconv {

constexpr size_t kJpegOutputBufferSize = 4096;

struct StreamDestinationManager {
    jpeg_destination_mgr library;
    ByteStream *stream;  // borrowed: never closed or flushed
    JOCTET *buffer;      // kJpegOutputBufferSize bytes, from the image pool
};

// Installs the stream destination on a created compressor, before
// jpeg_start_compress. The manager lives in the permanent pool and is reused
// when a destination is installed again on the same compressor.
void jpeg_stream_dest(j_compress_ptr compressor, ByteStream *stream);

}  // namespace zirconv
