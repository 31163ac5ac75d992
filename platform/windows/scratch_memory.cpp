#include "platform/scratch_memory.h"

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

}  // namespace zirconv::platform
