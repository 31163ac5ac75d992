// Peak heap of a piece of work, for benchmarks that show that memory does not
// grow with an image's height. Include from exactly one source file of a
// benchmark program: it replaces the C library's allocation functions for
// that program (operator new draws on malloc, so C++ allocations count too)
// and forwards to the C library's own entry points. While tracking is on
// they keep the bytes in use and their peak.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace zirconv_bench {

inline std::atomic<bool> gHeapTracking{false};
inline std::atomic<long long> gHeapLiveBytes{0};
inline std::atomic<long long> gHeapPeakBytes{0};

inline void noteAllocated(void *block) {
    if (!block || !gHeapTracking.load(std::memory_order_relaxed)) return;
    long long now = gHeapLiveBytes += static_cast<long long>(malloc_usable_size(block));
    long long peak = gHeapPeakBytes.load();
    while (now > peak && !gHeapPeakBytes.compare_exchange_weak(peak, now)) {
    }
}

inline void noteFreeing(void *block) {
    if (!block || !gHeapTracking.load(std::memory_order_relaxed)) return;
    gHeapLiveBytes -= static_cast<long long>(malloc_usable_size(block));
}

// The peak of the bytes allocated and not yet freed while `work` runs.
template <typename Work>
long long heapPeakOf(Work work) {
    gHeapLiveBytes = 0;
    gHeapPeakBytes = 0;
    gHeapTracking = true;
    work();
    gHeapTracking = false;
    return gHeapPeakBytes.load();
}

}  // namespace zirconv_bench

extern "C" {
void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    zirconv_bench::noteAllocated(block);
    return block;
}
void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    zirconv_bench::noteAllocated(block);
    return block;
}
void *realloc(void *block, size_t size) {
    zirconv_bench::noteFreeing(block);
    void *moved = __libc_realloc(block, size);
    zirconv_bench::noteAllocated(moved ? moved : (size ? block : nullptr));
    return moved;
}
void free(void *block) {
    zirconv_bench::noteFreeing(block);
    __libc_free(block);
}
void *memalign(size_t alignment, size_t size) {
    void *block = __libc_memalign(alignment, size);
    zirconv_bench::noteAllocated(block);
    return block;
}
void *aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size) {
    void *block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
}
