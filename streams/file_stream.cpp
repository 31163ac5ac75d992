/*
 * Runs a ByteStream over an operating-system handle, either directly or through the read-ahead
 * buffer. Open and the constructor both go through Attach, which lets go of the previous handle
 * first. From then on ownsHandle decides whether Close really closes the file or leaves it to the
 * caller.
 */
#include "streams/file_stream.h"

#include "platform/file_io.h"

namespace zirconv {

using namespace platform;

FileStream::FileStream(int32_t handle, int32_t readAhead) {
    Attach(handle, readAhead);
}

FileStream::~FileStream() {
    LetGo();
}

void FileStream::LetGo() {
    if (ownsHandle) {
        Close();
    } else {
        // A handle this stream did not open is never closed.
        buffer_.Release();
        handle_ = kNoHandle;
    }
}

int32_t FileStream::Attach(int32_t handle, int32_t readAhead) {
    LetGo();
    if (handle == kNoHandle) return 0;
    // Bound before any field is set, so that a failure leaves the stream closed and the handle
    // still the caller's.
    if (readAhead && !buffer_.Bind(handle)) return 0;
    handle_ = handle;
    this->readAhead = readAhead;
    ownsHandle = 0;
    return 1;
}

int32_t FileStream::Open(const char *name, int32_t forReading) {
    // Before the name is tried, so that a refused name leaves the stream closed.
    LetGo();
    int32_t handle = forReading ? fileOpenForReading(name) : fileCreate(name, 0);
    if (handle == kNoHandle) return 0;
    if (!Attach(handle, forReading)) {
        // Attach kept nothing, so the handle just opened would leak if it were not closed here.
        fileClose(handle);
        return 0;
    }
    // Attach clears ownsHandle, so it can be set only afterwards; without it LetGo would leave the
    // file open.
    ownsHandle = 1;
    return 1;
}

int32_t FileStream::Read(void *buffer, uint32_t count) {
    if (handle_ == kNoHandle) return -1;
    if (readAhead) return buffer_.Read(buffer, count);
    return fileRead(handle_, buffer, count);
}

int32_t FileStream::Seek(int32_t offset, int32_t origin) {
    if (readAhead && buffer_.IsBound()) return buffer_.Seek(offset, origin);
    return fileSeek(handle_, offset, origin);
}

int32_t FileStream::Write(const void *buffer, uint32_t count) {
    if (readAhead || handle_ == kNoHandle) return 0;
    // Compared unsigned: -1 read as a count would equal 0xFFFFFFFF.
    int32_t written = fileWrite(handle_, buffer, count);
    return written >= 0 && static_cast<uint32_t>(written) == count ? 1 : 0;
}

int32_t FileStream::Close() {
    if (handle_ == kNoHandle) return 0;
    // For a caller's handle this does nothing, and the stream stays open until LetGo.
    if (!ownsHandle) return 0;
    int32_t result = 0;
    if (buffer_.Handle() != kNoHandle) {
        buffer_.CloseFile();
    } else {
        result = fileClose(handle_);
    }
    handle_ = kNoHandle;
    ownsHandle = 0;
    return result;
}

int32_t FileStream::IsOpen() {
    return handle_ != kNoHandle ? 1 : 0;
}

int32_t FileStream::GetLength() {
    if (handle_ == kNoHandle) return -1;
    // The handle itself is moved, even under read-ahead, so it has to go back to where the buffer
    // left it.
    int32_t saved = fileSeek(handle_, 0, 1);
    int32_t length = fileSeek(handle_, 0, 2);
    if (saved >= 0) fileSeek(handle_, saved, 0);
    return length;
}

}  // namespace zirconv
