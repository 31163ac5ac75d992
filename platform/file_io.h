// Kernel-style file access over operating-system file handles.
//
// The stream layer was designed around a small set of handle-based calls with
// 32-bit signed positions. On Windows these are the kernel's own (_lopen,
// _lcreat, _lread, _lwrite, _llseek, _lclose) and a handle is what _lopen
// returns; elsewhere the same behaviour is built on POSIX descriptors. Every
// call returns -1 on failure, and a position that does not fit in 32 signed
// bits is a failure too (the file position is then left alone).
#pragma once

#include <cstdint>

namespace zirconv::platform {

constexpr int32_t kNoHandle = -1;

// Opens an existing file for reading only. Returns a handle or -1.
int32_t fileOpenForReading(const char *name);
// Creates a file, or truncates an existing one, open for reading and writing.
// `attributes` 0 means a normal file. Returns a handle or -1.
int32_t fileCreate(const char *name, int32_t attributes);
// Reads up to `count` bytes at the file position. Returns the count read, 0 at
// the end of the file, or -1.
int32_t fileRead(int32_t handle, void *buffer, uint32_t count);
// Writes `count` bytes at the file position. Returns the count written or -1.
int32_t fileWrite(int32_t handle, const void *buffer, uint32_t count);
// Moves the file position from the start (0), the current position (1) or the
// end (2). Returns the new position or -1.
int32_t fileSeek(int32_t handle, int32_t offset, int32_t origin);
// Closes the handle. Returns 0 or -1.
int32_t fileClose(int32_t handle);

// Test seam: the number of fileRead calls made on this thread so far, so tests
// can see how often the operating system was asked for data.
uint64_t fileReadCallCount();

}  // namespace zirconv::platform
