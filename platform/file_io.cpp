#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#define ZC_OPEN _open
#define ZC_READ _read
#define ZC_WRITE _write
#define ZC_LSEEK _lseeki64
#define ZC_CLOSE _close
#define ZC_BINARY _O_BINARY
#define ZC_NO_INHERIT _O_NOINHERIT
using zc_off_t = long long;
#else
#include <unistd.h>
#define ZC_OPEN open
#define ZC_READ read
#define ZC_WRITE write
#define ZC_LSEEK lseek
#define ZC_CLOSE close
#define ZC_BINARY 0
#define ZC_NO_INHERIT O_CLOEXEC
using zc_off_t = off_t;
#endif

namespace zirconv::platform {
namespace {
thread_local uint64_t readCalls = 0;

// A program the host starts on another thread while a file is open must not
// inherit the descriptor (and keep the file open after the library let go).
constexpr int kOpenFlags = ZC_BINARY | ZC_NO_INHERIT;

// Requests larger than this are clipped: the result must fit a signed 32-bit count.
constexpr uint32_t kMaxTransfer = 0x7FFFF000u;
}  // namespace

int32_t fileOpenForReading(const char *name) {
    if (name == nullptr) return kNoHandle;
    int fd;
    do {
        fd = ZC_OPEN(name, O_RDONLY | kOpenFlags);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoHandle : static_cast<int32_t>(fd);
}

int32_t fileCreate(const char *name, int32_t attributes) {
    if (name == nullptr || attributes != 0) return kNoHandle;
    int fd;
    do {
        fd = ZC_OPEN(name, O_RDWR | O_CREAT | O_TRUNC | kOpenFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoHandle : static_cast<int32_t>(fd);
}

int32_t fileRead(int32_t handle, void *buffer, uint32_t count) {
    ++readCalls;
    if (handle < 0) return -1;
    if (count > kMaxTransfer) count = kMaxTransfer;
    for (;;) {
        auto n = ZC_READ(handle, buffer, count);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno != EINTR) return -1;
    }
}

int32_t fileWrite(int32_t handle, const void *buffer, uint32_t count) {
    if (handle < 0 || count > kMaxTransfer) return -1;
    const char *p = static_cast<const char *>(buffer);
    uint32_t done = 0;
    // A short write is retried so that only a real failure is reported as one.
    while (done < count) {
        auto n = ZC_WRITE(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t fileSeek(int32_t handle, int32_t offset, int32_t origin) {
    if (handle < 0) return -1;
    // Work out the absolute target first, so that a position outside the
    // signed 32-bit range is refused without moving the file.
    long long base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: {
            zc_off_t current = ZC_LSEEK(handle, 0, SEEK_CUR);
            if (current < 0) return -1;
            base = current;
            break;
        }
        case 2: {
#if defined(_WIN32)
            struct _stat64 st;
            if (_fstat64(handle, &st) != 0) return -1;
#else
            struct stat st;
            if (fstat(handle, &st) != 0) return -1;
#endif
            base = st.st_size;
            break;
        }
        default: return -1;
    }
    long long target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    zc_off_t r = ZC_LSEEK(handle, static_cast<zc_off_t>(target), SEEK_SET);
    return r < 0 ? -1 : static_cast<int32_t>(r);
}

int32_t fileClose(int32_t handle) {
    if (handle < 0) return -1;
    return ZC_CLOSE(handle) == 0 ? 0 : -1;
}

uint64_t fileReadCallCount() { return readCalls; }

}  // namespace zirconv::platform
