// Scratch memory of many megabytes that lives for one call, such as the
// differences a decode band keeps. Touching fresh memory a 4 KiB page at a
// time costs a fault per page, which on some systems (virtual machines
// especially) takes longer than decoding the samples stored there: this
// memory is taken where the system gives it back soonest again, and in
// larger pages where the system offers them on request.
#pragma once

#include <cstddef>
#include <new>

namespace zirconv::platform {

// `bytes` of uninitialised memory; throws std::bad_alloc.
void *allocateScratch(size_t bytes);
void freeScratch(void *memory);

// An array of `count` T (trivial types only), uninitialised.
template <typename T>
class ScratchArray {
public:
    ScratchArray() = default;
    explicit ScratchArray(size_t count)
        : data_(static_cast<T *>(allocateScratch(count * sizeof(T)))), count_(count) {}
    ~ScratchArray() { freeScratch(data_); }
    ScratchArray(const ScratchArray &) = delete;
    ScratchArray &operator=(const ScratchArray &) = delete;
    ScratchArray(ScratchArray &&other) noexcept : data_(other.data_), count_(other.count_) {
        other.data_ = nullptr;
        other.count_ = 0;
    }
    ScratchArray &operator=(ScratchArray &&other) noexcept {
        if (this != &other) {
            freeScratch(data_);
            data_ = other.data_;
            count_ = other.count_;
            other.data_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }

    T *data() { return data_; }
    const T *data() const { return data_; }
    size_t size() const { return count_; }

private:
    T *data_ = nullptr;
    size_t count_ = 0;
};

}  // namespace zirconv::platform
