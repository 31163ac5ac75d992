#include "jpeg/source_manager.h"

#include "streams/stream_io.h"

namespace zirconv {
namespace {

StreamSourceManager *sourceOf(j_decompress_ptr decompressor) {
    return reinterpret_cast<StreamSourceManager *>(decompressor->src);
}

void init_source(j_decompress_ptr decompressor) {
    sourceOf(decompressor)->startOfFile = TRUE;
}

boolean fill_input_buffer(j_decompress_ptr decompressor) {
    StreamSourceManager *source = sourceOf(decompressor);
    int32_t count = StreamRead(source->stream, source->buffer, kJpegInputBufferSize);
    // Nothing at all to read is an empty input, whether the stream ended or
    // failed. After that, a failure, or a result outside 0..asked (which
    // breaks the stream contract and must never be used as a byte count), is
    // a read error: the rows it would cut off are not the data's.
    const bool failed = count < 0 || static_cast<uint32_t>(count) > kJpegInputBufferSize;
    if (failed || count == 0) {
        if (source->startOfFile) ERREXIT(decompressor, JERR_INPUT_EMPTY);
        if (failed) ERREXIT(decompressor, JERR_FILE_READ);
        source->reachedEnd = TRUE;
        // The end of the data: libjpeg's rules for a truncated file apply.
        WARNMS(decompressor, JWRN_JPEG_EOF);
        // An inserted EOI lets libjpeg finish the image by its rules for a
        // premature end; it also ends any skip past the end of the data.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->library.next_input_byte = source->buffer;
    source->library.bytes_in_buffer = static_cast<size_t>(count);
    source->startOfFile = FALSE;
    return TRUE;
}

void skip_input_data(j_decompress_ptr decompressor, long numBytes) {
    if (numBytes <= 0) return;
    jpeg_source_mgr *library = decompressor->src;
    size_t remaining = static_cast<size_t>(numBytes);
    while (remaining > library->bytes_in_buffer) {
        remaining -= library->bytes_in_buffer;
        (*library->fill_input_buffer)(decompressor);
    }
    library->next_input_byte += remaining;
    library->bytes_in_buffer -= remaining;
}

// Bytes the last fill read beyond the end of the JPEG data stay consumed.
void term_source(j_decompress_ptr) {}

}  // namespace

void jpeg_stream_src(j_decompress_ptr decompressor, ByteStream *stream) {
    if (decompressor->src == nullptr) {
        auto *source = static_cast<StreamSourceManager *>(
            (*decompressor->mem->alloc_small)(reinterpret_cast<j_common_ptr>(decompressor),
                                              JPOOL_PERMANENT, sizeof(StreamSourceManager)));
        source->buffer = static_cast<JOCTET *>((*decompressor->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT,
            kJpegInputBufferSize * sizeof(JOCTET)));
        decompressor->src = &source->library;
    }
    StreamSourceManager *source = sourceOf(decompressor);
    source->library.init_source = init_source;
    source->library.fill_input_buffer = fill_input_buffer;
    source->library.skip_input_data = skip_input_data;
    source->library.resync_to_restart = jpeg_resync_to_restart;
    source->library.term_source = term_source;
    source->stream = stream;
    source->reachedEnd = FALSE;
    source->library.bytes_in_buffer = 0;
    source->library.next_input_byte = nullptr;
}

}  // namespace zirconv
