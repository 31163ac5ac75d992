/*
 * Maps each status to a constant text and copies message texts into the caller's size-prefixed
 * struct, cutting them to the room it has.
 */
#include "common/status.h"

#include <cstddef>
#include <cstring>

namespace zirconv {

const char *statusText(ZirConvStatus status) {
    switch (status) {
        case ZIRCONV_OK:
            return "ok";
        case ZIRCONV_NOT_JPEG:
            return "not a JPEG file";
        case ZIRCONV_NOT_LOSSLESS:
            return "not a lossless JPEG";
        case ZIRCONV_UNSUPPORTED:
            return "unsupported JPEG feature";
        case ZIRCONV_CORRUPT_DATA:
            return "corrupt data";
        case ZIRCONV_DATA_ENDS_EARLY:
            return "data ends early";
        case ZIRCONV_BUFFER_TOO_SMALL:
            return "buffer too small";
        case ZIRCONV_BAD_ARGUMENT:
            return "bad argument";
        case ZIRCONV_OUT_OF_MEMORY:
            return "out of memory";
        case ZIRCONV_IO_ERROR:
            return "read or write error";
        case ZIRCONV_SAMPLE_OUT_OF_RANGE:
            return "sample out of range for the precision";
    }
    // Reached by a number outside the enum, which a C caller can pass, so the result is never
    // null.
    return "unknown status";
}

void setMessage(ZirConvMessage *message, const char *text) {
    constexpr size_t kTextOffset = offsetof(ZirConvMessage, text);
    // Without room for even the terminator nothing is written; this also keeps the subtraction
    // below from wrapping.
    if (message == nullptr || message->size <= kTextOffset) return;
    size_t capacity = message->size - kTextOffset;
    if (capacity > sizeof message->text) capacity = sizeof message->text;
    size_t length = std::strlen(text);
    // One byte stays free for the terminator: with a capacity of 10, "out of memory" becomes "out
    // of me".
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(message->text, text, length);
    message->text[length] = '\0';
}

}  // namespace zirconv

// The text is a string literal, so the caller must not free it.
extern "C" ZIRCONV_API const char *ZirConv_StatusText(ZirConvStatus status) {
    return zirconv::statusText(status);
}
