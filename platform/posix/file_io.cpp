#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace zirconv::platform {
namespace {
thread_local uint64_t readCalls = 0;

// A program the host starts on another thread while a file is open must not
// inherit the descriptor (and keep the file open after the library let go).
constexpr int kOpenFlags = O_CLOEXEC;

// Requests larger than this are clipped: the result must fit a signed 32-bit count.
constexpr uint32_t kMaxTransfer = 0x7FFFF000u;
}  // namespace

int32_t fileOpenForReading(const char *name) {
    if (name == nullptr) return kNoHandle;
    int fd;
    do {
        fd = open(name, O_RDONLY | kOpenFlags);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoHandle : static_cast<int32_t>(fd);
}

int32_t fileCreate(const char *name, int32_t attributes) {
    if (name == nullptr || attributes != 0) return kNoHandle;
    int fd;
    do {
        fd = open(name, O_RDWR | O_CREAT | O_TRUNC | kOpenFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoHandle : static_cast<int32_t>(fd);
}

int32_t fileRead(int32_t handle, void *buffer, uint32_t count) {
    ++readCalls;
    if (handle < 0) return -1;
    if (count > kMaxTransfer) count = kMaxTransfer;
    for (;;) {
        auto n = read(handle, buffer, count);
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
        auto n = write(handle, p + done, count - done);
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
        case 0:
            base = 0;
            break;
        case 1: {
            off_t current = lseek(handle, 0, SEEK_CUR);
            if (current < 0) return -1;
            base = current;
            break;
        }
        case 2: {
            struct stat st;
            if (fstat(handle, &st) != 0) return -1;
            base = st.st_size;
            break;
        }
        default:
            return -1;
    }
    long long target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    off_t r = lseek(handle, static_cast<off_t>(target), SEEK_SET);
    return r < 0 ? -1 : static_cast<int32_t>(r);
}

int32_t fileClose(int32_t handle) {
    if (handle < 0) return -1;
    return close(handle) == 0 ? 0 : -1;
}

uint64_t fileReadCallCount() {
    return readCalls;
}

}  // namespace zirconv::platform
