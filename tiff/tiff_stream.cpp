#include "tiff/tiff_stream.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

#include "streams/stream_io.h"
#include "tiff/tiff_messages.h"

namespace zirconv::tiff {
namespace {

constexpr int64_t kMaxStreamPosition = std::numeric_limits<int32_t>::max();
constexpr toff_t kSeekFailed = static_cast<toff_t>(-1);

TiffStreamRecord *recordOf(thandle_t clientData) {
    return static_cast<TiffStreamRecord *>(clientData);
}

// libtiff passes relative offsets as unsigned 64-bit values; a move backwards
// arrives as its two's complement.
int64_t asSigned(toff_t offset) {
    return static_cast<int64_t>(offset);
}

bool fitsStreamOffset(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= kMaxStreamPosition;
}

// A stream position counted from the TIFF's first byte. A failed stream seek
// (-1) comes back as -1 - base, which never equals the offset libtiff asked
// for, so libtiff sees the seek fail.
toff_t fromBase(const TiffStreamRecord &record, int32_t position) {
    return static_cast<toff_t>(static_cast<int64_t>(position) - record.base);
}

}  // namespace

tmsize_t TiffStreamRead(thandle_t clientData, void *buffer, tmsize_t size) {
    // A stream delivers at most 2^31 - 1 bytes per call and holds no more
    // than that; a larger request cannot be met.
    if (size < 0 || size > kMaxStreamPosition) return 0;
    ByteStream *stream = recordOf(clientData)->stream;
    auto *target = static_cast<uint8_t *>(buffer);
    tmsize_t total = 0;
    // A stream may deliver fewer bytes than asked, so it is asked again until
    // the request is met, the data ends (0) or the stream fails (-1).
    while (total < size) {
        uint32_t wanted = static_cast<uint32_t>(size - total);
        int32_t count = StreamRead(stream, target + total, wanted);
        // A failure, like a count beyond the request (a faulty stream), ends
        // the read with what was delivered before it. It must never reach
        // libtiff as -1: its strip reader adds the count to a running total
        // and clears the rest of its buffer from there, and -1 would make it
        // clear the byte before the buffer. Any short count is a failed read
        // to libtiff.
        if (count <= 0 || static_cast<uint32_t>(count) > wanted) break;
        total += count;
    }
    return total;
}

tmsize_t TiffStreamWrite(thandle_t clientData, void *buffer, tmsize_t size) {
    if (size < 0 || size > kMaxStreamPosition) return 0;
    return StreamWrite(recordOf(clientData)->stream, buffer, static_cast<uint32_t>(size));
}

toff_t TiffStreamSeek(thandle_t clientData, toff_t offset, int whence) {
    const TiffStreamRecord &record = *recordOf(clientData);
    int64_t streamOffset;
    switch (whence) {
        case SEEK_SET:
            // Unsigned here: offsets from the TIFF's start are never negative.
            if (offset > static_cast<toff_t>(kMaxStreamPosition)) return kSeekFailed;
            streamOffset = record.base + static_cast<int64_t>(offset);
            if (streamOffset < 0 || streamOffset > kMaxStreamPosition) return kSeekFailed;
            break;
        case SEEK_CUR:
        case SEEK_END:
            // The end meant is the stream's own, not base + size.
            streamOffset = asSigned(offset);
            if (!fitsStreamOffset(streamOffset)) return kSeekFailed;
            break;
        default:
            return kSeekFailed;
    }
    int32_t position =
        StreamSeek(record.stream, static_cast<int32_t>(streamOffset), static_cast<int32_t>(whence));
    return fromBase(record, position);
}

int TiffStreamClose(thandle_t clientData) {
    TiffStreamRecord *record = recordOf(clientData);
    if (!record->opening) delete record;
    return 0;
}

toff_t TiffStreamSize(thandle_t clientData) {
    const TiffStreamRecord &record = *recordOf(clientData);
    int64_t size = record.end - record.base;
    // A negative size would read as an enormous file; none is closer to what
    // the caller can have meant.
    return size > 0 ? static_cast<toff_t>(size) : 0;
}

// Mapping is refused, so libtiff reads everything through the stream.
int TiffStreamMap(thandle_t, void **, toff_t *) {
    return 0;
}

void TiffStreamUnmap(thandle_t, void *, toff_t) {}

TIFF *openOverStream(ByteStream *stream, const char *name, const char *mode, int32_t size) {
    if (stream == nullptr) return nullptr;
    TiffStreamRecord *record = new (std::nothrow) TiffStreamRecord{stream, 0, 0, true};
    if (record == nullptr) return nullptr;

    int32_t base = StreamSeek(stream, 0, SEEK_CUR);
    if (base == -1) {
        // Every offset would be shifted by an unknown position: refuse
        // rather than read or write the wrong bytes.
        delete record;
        return nullptr;
    }
    record->base = base;
    record->end = static_cast<int64_t>(base) + size;

    TIFF *tif = openClient(name, mode, record, &TiffStreamRead, &TiffStreamWrite, &TiffStreamSeek,
                           &TiffStreamClose, &TiffStreamSize, &TiffStreamMap, &TiffStreamUnmap);
    if (tif == nullptr) {
        delete record;
        return nullptr;
    }
    record->opening = false;
    return tif;
}

}  // namespace zirconv::tiff
