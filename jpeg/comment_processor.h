// The COM marker processor the import installs when its caller asks for the
// comment.
#pragma once

#include <cstdint>

#include "jpeg/libjpeg.h"

namespace zirconv {

// Hands the first COM segment's body to the caller as a malloc'd,
// zero-terminated copy with its byte count (through the DecompressContext's
// out-pointers) and passes over every later one. Leaves the source on the
// first byte after the segment. Always TRUE: the stream source never suspends.
boolean process_comment(j_decompress_ptr decompressor);

// Frees a comment handed over during a failed import and clears the cells.
void discardComment(char **commentOut, int32_t *commentLengthOut);

}  // namespace zirconv
