// TIFF inside a host's ByteStream: libtiff's client callbacks over a stream.
//
// The TIFF starts where the stream stands when it is opened (its base). Every
// offset libtiff works with counts from there; positions reach the stream as
// base + offset. The stream stays the host's: nothing here closes, destroys,
// rewinds or flushes it.
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "zirconv.h"

namespace zirconv::tiff {

// One per TIFF handle opened over a stream; libtiff holds it as its client
// data and TiffStreamClose frees it.
struct TiffStreamRecord {
    ByteStream *stream;  // borrowed
    int32_t base;        // stream position of the TIFF's first byte
    int64_t end;         // base + the size the caller gave (64-bit: no overflow)
    // Set while ZirConv_TIFF_StreamOpen waits for libtiff: a close during a
    // failed open leaves freeing the record to the open, so that it happens
    // exactly once whatever libtiff does.
    bool opening;
};

tmsize_t TiffStreamRead(thandle_t clientData, void *buffer, tmsize_t size);
tmsize_t TiffStreamWrite(thandle_t clientData, void *buffer, tmsize_t size);
toff_t TiffStreamSeek(thandle_t clientData, toff_t offset, int whence);
int TiffStreamClose(thandle_t clientData);
toff_t TiffStreamSize(thandle_t clientData);
int TiffStreamMap(thandle_t clientData, void **base, toff_t *size);
void TiffStreamUnmap(thandle_t clientData, void *base, toff_t size);

// The open over a stream; null when the stream's position is unknown, the
// record cannot be allocated or libtiff refuses the data or the mode.
TIFF *openOverStream(ByteStream *stream, const char *name, const char *mode, int32_t size);

}  // namespace zirconv::tiff
