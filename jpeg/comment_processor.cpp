#include "jpeg/comment_processor.h"

#include <cstdlib>
#include <cstring>

#include "jpeg/codec_contexts.h"

namespace zirconv {
namespace {

constexpr int kCommentCopyCase = 100;

void ensureBytes(j_decompress_ptr decompressor) {
    if (decompressor->src->bytes_in_buffer == 0)
        (*decompressor->src->fill_input_buffer)(decompressor);
}

unsigned readByte(j_decompress_ptr decompressor) {
    ensureBytes(decompressor);
    jpeg_source_mgr *source = decompressor->src;
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// Copies `count` body bytes out of the source, refilling as needed.
void copyBody(j_decompress_ptr decompressor, char *target, size_t count) {
    jpeg_source_mgr *source = decompressor->src;
    while (count > 0) {
        ensureBytes(decompressor);
        size_t piece = count < source->bytes_in_buffer ? count : source->bytes_in_buffer;
        std::memcpy(target, source->next_input_byte, piece);
        source->next_input_byte += piece;
        source->bytes_in_buffer -= piece;
        target += piece;
        count -= piece;
    }
}

}  // namespace

boolean process_comment(j_decompress_ptr decompressor) {
    unsigned high = readByte(decompressor);
    unsigned length = (high << 8) | readByte(decompressor);
    size_t bodyLength = length > 2 ? length - 2 : 0;

    DecompressContext *context = contextOf(decompressor);
    if (context->commentOut != nullptr && *context->commentOut == nullptr) {
        char *copy = static_cast<char *>(std::malloc(bodyLength + 1));
        // libjpeg numbers its own out-of-memory cases; this one is ours.
        if (copy == nullptr) ERREXIT1(decompressor, JERR_OUT_OF_MEMORY, kCommentCopyCase);
        // Published before the body is read, so that the failure path of the
        // worker finds and frees it whatever happens next.
        *context->commentOut = copy;
        copyBody(decompressor, copy, bodyLength);
        copy[bodyLength] = '\0';
        if (context->commentLengthOut != nullptr) {
            *context->commentLengthOut = static_cast<int32_t>(bodyLength);
        }
        return TRUE;
    }
    if (bodyLength > 0)
        (*decompressor->src->skip_input_data)(decompressor, static_cast<long>(bodyLength));
    return TRUE;
}

void discardComment(char **commentOut, int32_t *commentLengthOut) {
    if (commentOut == nullptr) return;
    std::free(*commentOut);
    *commentOut = nullptr;
    if (commentLengthOut != nullptr) *commentLengthOut = 0;
}

}  // namespace zirconv
