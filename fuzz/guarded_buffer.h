// A destination that ends right at an inaccessible page: a write one byte
// past the end faults at once, with or without a sanitizer. The fuzz targets
// size it exactly as a careful host would, from the library's info call.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>

namespace zirconv_fuzz {

class GuardedBuffer {
public:
    // `size` bytes (at least 1) followed by a guard page; empty() when the
    // mapping fails or the size is absurd.
    explicit GuardedBuffer(size_t size) {
        const size_t page = pageSize();
        if (size == 0) size = 1;
        if (size > (size_t{1} << 30)) return;
        size_t dataPages = (size + page - 1) / page;
        mappedSize_ = (dataPages + 1) * page;
        base_ = static_cast<uint8_t *>(map(mappedSize_));
        if (base_ == nullptr) return;
        protect(base_ + dataPages * page, page);
        data_ = base_ + dataPages * page - size;
        size_ = size;
    }
    ~GuardedBuffer() {
        if (base_ != nullptr) unmap(base_, mappedSize_);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    bool empty() const { return data_ == nullptr; }
    uint8_t *data() { return data_; }
    size_t size() const { return size_; }

private:
    // The page calls of each system: the replay programs run on Windows too.
#if defined(_WIN32)
    static size_t pageSize() {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        return system.dwPageSize;
    }
    static void *map(size_t size) {
        return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    static void protect(void *page, size_t size) {
        DWORD previous;
        VirtualProtect(page, size, PAGE_NOACCESS, &previous);
    }
    static void unmap(void *base, size_t) {
        VirtualFree(base, 0, MEM_RELEASE);
    }
#else
    static size_t pageSize() {
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
    }
    static void *map(size_t size) {
        void *base =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return base == MAP_FAILED ? nullptr : base;
    }
    static void protect(void *page, size_t size) {
        mprotect(page, size, PROT_NONE);
    }
    static void unmap(void *base, size_t size) {
        munmap(base, size);
    }
#endif

    uint8_t *base_ = nullptr;
    size_t mappedSize_ = 0;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zirconv_fuzz
