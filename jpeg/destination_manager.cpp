/*
 * Collects libjpeg's compressed bytes in a fixed buffer and writes them to a ByteStream whenever
 * it is full. jpeg_stream_dest installs the three callbacks before compression; libjpeg then calls
 * init_destination at the start, empty_output_buffer when no room is left and term_destination
 * from jpeg_finish_compress. A short write ends the export through libjpeg's error exit, which
 * does not return here.
 */
#include "jpeg/destination_manager.h"

#include "streams/stream_io.h"

namespace zirconv {
namespace {

// The cast relies on library being the manager's first member.
StreamDestinationManager *destinationOf(j_compress_ptr compressor) {
    return reinterpret_cast<StreamDestinationManager *>(compressor->dest);
}

void init_destination(j_compress_ptr compressor) {
    StreamDestinationManager *destination = destinationOf(compressor);
    // libjpeg releases the image pool when an image is finished or aborted, so the buffer is
    // allocated anew for the next one.
    destination->buffer = static_cast<JOCTET *>(
        (*compressor->mem->alloc_small)(reinterpret_cast<j_common_ptr>(compressor), JPOOL_IMAGE,
                                        kJpegOutputBufferSize * sizeof(JOCTET)));
    destination->library.next_output_byte = destination->buffer;
    destination->library.free_in_buffer = kJpegOutputBufferSize;
}

boolean empty_output_buffer(j_compress_ptr compressor) {
    StreamDestinationManager *destination = destinationOf(compressor);
    // Writes the whole buffer without consulting free_in_buffer, which libjpeg need not have
    // brought up to date at this point.
    if (StreamWrite(destination->stream, destination->buffer, kJpegOutputBufferSize) !=
        kJpegOutputBufferSize) {
        ERREXIT(compressor, JERR_FILE_WRITE);
    }
    destination->library.next_output_byte = destination->buffer;
    destination->library.free_in_buffer = kJpegOutputBufferSize;
    return TRUE;
}

void term_destination(j_compress_ptr compressor) {
    StreamDestinationManager *destination = destinationOf(compressor);
    // With 3000 bytes still free, 1096 are written; with all 4096 free, the count is 0 and the
    // stream is not called.
    auto count = static_cast<uint32_t>(kJpegOutputBufferSize - destination->library.free_in_buffer);
    if (count != 0 && StreamWrite(destination->stream, destination->buffer, count) != count) {
        ERREXIT(compressor, JERR_FILE_WRITE);
    }
}

}  // namespace

void jpeg_stream_dest(j_compress_ptr compressor, ByteStream *stream) {
    if (compressor->dest == nullptr) {
        auto *destination = static_cast<StreamDestinationManager *>(
            (*compressor->mem->alloc_small)(reinterpret_cast<j_common_ptr>(compressor),
                                            JPOOL_PERMANENT, sizeof(StreamDestinationManager)));
        destination->buffer = nullptr;
        compressor->dest = &destination->library;
    }
    StreamDestinationManager *destination = destinationOf(compressor);
    destination->library.init_destination = init_destination;
    destination->library.empty_output_buffer = empty_output_buffer;
    destination->library.term_destination = term_destination;
    destination->stream = stream;
}

}  // namespace zirconv
