#include "platform/file_io.h"

#include <windows.h>

#include <climits>

namespace zirconv::platform {
namespace {
thread_local uint64_t readCalls = 0;

// Requests larger than this are clipped: the result must fit a signed 32-bit count.
constexpr uint32_t kMaxTransfer = 0x7FFFF000u;

// An HFILE is a kernel handle cut to 32 bits; kernel handles fit, and are
// widened with their sign when they go back to the kernel.
HANDLE kernelHandle(int32_t handle) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

}  // namespace

// Handles from _lopen and _lcreat are not inheritable: a program the host
// starts while a file is open does not keep it open.
int32_t fileOpenForReading(const char *name) {
    if (name == nullptr) return kNoHandle;
    HFILE file = _lopen(name, OF_READ);
    return file == HFILE_ERROR ? kNoHandle : static_cast<int32_t>(file);
}

int32_t fileCreate(const char *name, int32_t attributes) {
    if (name == nullptr || attributes != 0) return kNoHandle;
    HFILE file = _lcreat(name, attributes);
    return file == HFILE_ERROR ? kNoHandle : static_cast<int32_t>(file);
}

int32_t fileRead(int32_t handle, void *buffer, uint32_t count) {
    ++readCalls;
    if (handle == kNoHandle) return -1;
    if (count > kMaxTransfer) count = kMaxTransfer;
    UINT n = _lread(static_cast<HFILE>(handle), buffer, count);
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(n);
}

int32_t fileWrite(int32_t handle, const void *buffer, uint32_t count) {
    if (handle == kNoHandle || count > kMaxTransfer) return -1;
    // _lwrite of 0 bytes cuts the file off at the file position: a write of
    // nothing must write nothing.
    if (count == 0) return 0;
    UINT n = _lwrite(static_cast<HFILE>(handle), static_cast<LPCCH>(buffer), count);
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(n);
}

int32_t fileSeek(int32_t handle, int32_t offset, int32_t origin) {
    if (handle == kNoHandle) return -1;
    // Work out the absolute target first, so that a position outside the
    // signed 32-bit range is refused without moving the file (_llseek alone
    // would take positions up to 4 GiB and report them as negative).
    long long base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1: {
            LONG current = _llseek(static_cast<HFILE>(handle), 0, FILE_CURRENT);
            if (current == HFILE_ERROR) return -1;
            base = current;
            break;
        }
        case 2: {
            LARGE_INTEGER size;
            if (!GetFileSizeEx(kernelHandle(handle), &size)) return -1;
            base = size.QuadPart;
            break;
        }
        default:
            return -1;
    }
    long long target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    LONG r = _llseek(static_cast<HFILE>(handle), static_cast<LONG>(target), FILE_BEGIN);
    return r == HFILE_ERROR ? -1 : static_cast<int32_t>(r);
}

int32_t fileClose(int32_t handle) {
    if (handle == kNoHandle) return -1;
    return _lclose(static_cast<HFILE>(handle)) == 0 ? 0 : -1;
}

uint64_t fileReadCallCount() {
    return readCalls;
}

}  // namespace zirconv::platform
