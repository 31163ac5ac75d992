#include "platform/scratch_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace zirconv::platform {

namespace {
// Huge pages are 2 MiB where the system has them.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
}  // namespace

// The allocator's own memory: a block freed at the end of one call is
// commonly handed out again by the next, its pages already in place (the
// allocator keeps blocks of up to tens of megabytes rather than returning
// them to the system), so a host decoding frame after frame pays the faults
// once. Huge pages are asked for where the block holds whole ones.
void *allocateScratch(size_t bytes) {
    void *memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    // Advice only: where huge pages are not to be had, small ones serve.
    if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
    return memory;
}

void freeScratch(void *memory) {
    std::free(memory);
}

}  // namespace zirconv::platform
