#include "platform/scratch_memory.h"

#include <windows.h>

#include <cstdlib>

namespace zirconv::platform {

// Large pages on Windows need a privilege few processes hold: the allocator's
// memory serves.
void *allocateScratch(size_t bytes) {
    void *memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void freeScratch(void *memory) {
    std::free(memory);
}

void *mapPages(size_t bytes) {
    void *memory =
        VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void unmapPages(void *memory, size_t) {
    if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace zirconv::platform
