// The four inputs of the baseline JPEG entry points of version 1.1 (a
// descriptor, a host's stream, memory, a C host's callbacks), so that one
// test runs every kind over the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "zirconv.h"

namespace jpeg_test {

enum class InputKind { File, Stream, Memory, CStream };

const InputKind kAllInputKinds[] = {InputKind::File, InputKind::Stream, InputKind::Memory,
                                    InputKind::CStream};

const char *inputKindName(InputKind kind);

ZirConvStatus readInfoFrom(InputKind kind, const std::vector<uint8_t> &bytes, ZirConvJpegInfo &info,
                           ZirConvMessage &message);

ZirConvStatus decodeFrom(InputKind kind, const std::vector<uint8_t> &bytes, uint8_t *pixels,
                         size_t bufferSize, int32_t stride, uint32_t options,
                         ZirConvJpegDecodeReport *report, ZirConvMessage &message);

// A C stream over a host stream; `seek` only when asked for.
ZirConvCStream cStreamOver(ByteStream &stream, bool withSeek = true);

}  // namespace jpeg_test
