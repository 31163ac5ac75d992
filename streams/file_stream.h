// The library's own ByteStream over an operating-system file handle: either a
// caller's handle (attached, never closed, with optional read-ahead) or a file
// it opened by name itself.
//
// A caller's handle read with read-ahead is given back positioned just after
// the last byte delivered to readers, not after the last byte read ahead.
#pragma once

#include <cstdint>

#include "streams/read_ahead_buffer.h"
#include "zirconv.h"

namespace zirconv {

class FileStream : public ByteStream {
public:
    FileStream() = default;
    // The result of Attach is not reported: with handle -1, or when the
    // read-ahead memory cannot be had, the stream simply stays closed.
    FileStream(int32_t handle, int32_t readAhead);
    ~FileStream() override;
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    // Takes over an open handle. 1 on success; 0 for handle -1 or when the
    // read-ahead memory cannot be allocated (the handle is then untouched).
    int32_t Attach(int32_t handle, int32_t readAhead);
    // Opens a file for reading (with read-ahead) or creates it for writing.
    int32_t Open(const char *name, int32_t forReading);
    int32_t Create(const char *name) { return Open(name, 0); }

    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Write(const void *buffer, uint32_t count) override;
    int32_t Close() override;
    int32_t IsOpen() override;
    int32_t GetLength() override;

private:
    // Closes a file this stream opened; puts a caller's handle back at the
    // logical position and keeps it open. Either way the stream is closed.
    void LetGo();

    int32_t handle_ = -1;
    ReadAheadBuffer buffer_;
};

}  // namespace zirconv
