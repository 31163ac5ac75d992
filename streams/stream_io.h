// The three calls through which every codec reaches a stream. They also fix
// how each result is read, so that no codec interprets a host's stream on
// its own.
#pragma once

#include <cstdint>

#include "zirconv.h"

namespace zirconv {

// The count read, 0 at the end of the data, -1 on error: passed on unchanged.
inline int32_t StreamRead(ByteStream *stream, void *buffer, uint32_t count) {
    return stream->Read(buffer, count);
}

// `count` when the stream reported success, 0 otherwise.
inline uint32_t StreamWrite(ByteStream *stream, const void *buffer, uint32_t count) {
    return stream->Write(buffer, count) != 0 ? count : 0;
}

// The new position or -1: passed on unchanged.
inline int32_t StreamSeek(ByteStream *stream, int32_t offset, int32_t origin) {
    return stream->Seek(offset, origin);
}

}  // namespace zirconv
