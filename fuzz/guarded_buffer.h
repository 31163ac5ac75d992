// A destination that ends right at an inaccessible page: a write one byte
// past the end faults at once, with or without a sanitizer. The fuzz targets
// size it exactly as a careful host would, from the library's info call.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace zirconv_fuzz {

class GuardedBuffer {
public:
    // `size` bytes (at least 1) followed by a guard page; empty() when the
    // mapping fails or the size is absurd.
    explicit GuardedBuffer(size_t size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        if (size == 0) size = 1;
        if (size > (size_t{1} << 30)) return;
        size_t dataPages = (size + page - 1) / page;
        mappedSize_ = (dataPages + 1) * page;
        void *base = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<uint8_t *>(base);
        mprotect(base_ + dataPages * page, page, PROT_NONE);
        data_ = base_ + dataPages * page - size;
        size_ = size;
    }
    ~GuardedBuffer() {
        if (base_ != nullptr) munmap(base_, mappedSize_);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    bool empty() const { return data_ == nullptr; }
    uint8_t *data() { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t *base_ = nullptr;
    size_t mappedSize_ = 0;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zirconv_fuzz
