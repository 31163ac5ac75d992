/*
 * Runs header reading or decoding over one set of bytes delivered as a file, a stream, memory or C
 * callbacks. readInfoFrom and decodeFrom each hand four lambdas to onInput, which sets up the
 * chosen input, calls the matching lambda and returns its status unchanged. The input lives only
 * for that call, while results go straight to the caller's objects through the captured references
 * and pointers.
 */
#include "input_kinds.h"

#include "support/memory_stream.h"
#include "support/test_files.h"

namespace jpeg_test {

const char *inputKindName(InputKind kind) {
    switch (kind) {
        case InputKind::File:
            return "file";
        case InputKind::Stream:
            return "stream";
        case InputKind::Memory:
            return "memory";
        case InputKind::CStream:
            return "C stream";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// The result holds a bare pointer to the stream, so the stream must outlive it.
ZirConvCStream cStreamOver(ByteStream &stream, bool withSeek) {
    // Zeroing leaves the seek callback null unless withSeek sets it below.
    ZirConvCStream c{};
    c.size = sizeof c;
    c.user = &stream;
    // A lambda without captures converts to a plain function pointer, so the stream has to travel
    // through `user`.
    c.read = [](void *user, void *buffer, uint32_t count) {
        return static_cast<ByteStream *>(user)->Read(buffer, count);
    };
    if (withSeek) {
        c.seek = [](void *user, int64_t offset, int32_t origin) -> int64_t {
            // The host stream takes a 32-bit offset, so positions must stay below 2 GiB.
            return static_cast<ByteStream *>(user)->Seek(static_cast<int32_t>(offset), origin);
        };
    }
    return c;
}

namespace {

// Runs `call` with the bytes behind the given kind of input.
template <typename FileCall, typename StreamCall, typename MemoryCall, typename CStreamCall>
ZirConvStatus onInput(InputKind kind, const std::vector<uint8_t> &bytes, FileCall onFile,
                      StreamCall onStream, MemoryCall onMemory, CStreamCall onCStream) {
    switch (kind) {
        case InputKind::File: {
            zirconv_test::TempFile file(bytes);
            int fd = file.openForReading();
            // The status is kept in a variable so that the descriptor can be closed before
            // returning, whatever the call reported.
            ZirConvStatus status = onFile(fd);
            zirconv_test::closeHandle(fd);
            return status;
        }
        case InputKind::Stream: {
            zirconv_test::MemoryStream stream(bytes);
            return onStream(&stream);
        }
        case InputKind::Memory:
            return onMemory(bytes.data(), bytes.size());
        case InputKind::CStream: {
            // Declared before the callback struct, which points to it.
            zirconv_test::MemoryStream stream(bytes);
            ZirConvCStream c = cStreamOver(stream);
            return onCStream(&c);
        }
    }
    return ZIRCONV_BAD_ARGUMENT;
}

}  // namespace

ZirConvStatus readInfoFrom(InputKind kind, const std::vector<uint8_t> &bytes, ZirConvJpegInfo &info,
                           ZirConvMessage &message) {
    return onInput(
        kind, bytes, [&](int fd) { return ZirConv_JPEG_ReadInfo_FromFile(fd, &info, &message); },
        [&](ByteStream *s) { return ZirConv_JPEG_ReadInfo_FromStream(s, &info, &message); },
        [&](const void *d, size_t n) {
            return ZirConv_JPEG_ReadInfo_FromMemory(d, n, &info, &message);
        },
        [&](const ZirConvCStream *c) {
            return ZirConv_JPEG_ReadInfo_FromCStream(c, &info, &message);
        });
}

// Buffer size, stride and report pointer are passed on unchecked, so tests can also hand in
// unusual values. The argument after `options` is fixed to null for all four inputs.
ZirConvStatus decodeFrom(InputKind kind, const std::vector<uint8_t> &bytes, uint8_t *pixels,
                         size_t bufferSize, int32_t stride, uint32_t options,
                         ZirConvJpegDecodeReport *report, ZirConvMessage &message) {
    return onInput(
        kind, bytes,
        [&](int fd) {
            return ZirConv_JPEG_Decode_FromFile(fd, pixels, bufferSize, stride, options, nullptr,
                                                report, &message);
        },
        [&](ByteStream *s) {
            return ZirConv_JPEG_Decode_FromStream(s, pixels, bufferSize, stride, options, nullptr,
                                                  report, &message);
        },
        [&](const void *d, size_t n) {
            return ZirConv_JPEG_Decode_FromMemory(d, n, pixels, bufferSize, stride, options,
                                                  nullptr, report, &message);
        },
        [&](const ZirConvCStream *c) {
            return ZirConv_JPEG_Decode_FromCStream(c, pixels, bufferSize, stride, options, nullptr,
                                                   report, &message);
        });
}

}  // namespace jpeg_test
