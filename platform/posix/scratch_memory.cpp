#include "platform/scratch_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace zirconv::platform {

namespace {
// Huge pages are 2 MiB on the systems that have them; smaller blocks are
// left to the allocator as they come.
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void *allocateScratch(size_t bytes) {
    if (bytes < kHugePage) {
        void *memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Advice only: where huge pages are not to be had, small ones serve.
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void freeScratch(void *memory) {
    std::free(memory);
}

}  // namespace zirconv::platform
