// The size-prefixed structs a caller passes in. Each starts with its own size,
// so that a caller built against an older header still works with a newer
// library: a struct is accepted when its size covers the members of the
// version that introduced it, and the library reads and writes no byte beyond
// the size the caller gave. Every entry point checks them here, with one text
// per mistake.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/failure.h"
#include "zirconv.h"

namespace zirconv {

// Bytes up to the end of `member`.
#define ZIRCONV_END_OF(Struct, member) \
    (offsetof(Struct, member) + sizeof(((Struct *)nullptr)->member))

// The smallest size accepted for each struct: the end of its first version's
// members. These never change when members are added.
template <typename Struct>
struct FirstVersion;
#define ZIRCONV_FIRST_VERSION(Struct, lastMember)                           \
    template <>                                                             \
    struct FirstVersion<Struct> {                                           \
        static constexpr size_t kSize = ZIRCONV_END_OF(Struct, lastMember); \
        static constexpr const char *kName = #Struct;                       \
    }
ZIRCONV_FIRST_VERSION(ZirConvCStream, seek);
ZIRCONV_FIRST_VERSION(ZirConvJpegInfo, hasComment);
ZIRCONV_FIRST_VERSION(ZirConvJpegDecodeReport, commentLength);
ZIRCONV_FIRST_VERSION(ZirConvLosslessInfo, fullTotalBytes);
ZIRCONV_FIRST_VERSION(ZirConvLosslessEncodeOptions, progress);
ZIRCONV_FIRST_VERSION(ZirConvLosslessDecodeOptions, threads);
#undef ZIRCONV_FIRST_VERSION

// Refuses (ZIRCONV_BAD_ARGUMENT) a missing struct or one smaller than its
// first version.
template <typename Struct>
void requireStruct(const Struct *value) {
    if (value == nullptr) {
        fail(ZIRCONV_BAD_ARGUMENT, "the %s pointer is null", FirstVersion<Struct>::kName);
    }
    if (value->size < FirstVersion<Struct>::kSize) {
        fail(ZIRCONV_BAD_ARGUMENT, "the %s size %u is below the %zu bytes of its first version",
             FirstVersion<Struct>::kName, static_cast<unsigned>(value->size),
             FirstVersion<Struct>::kSize);
    }
}

// The bytes of the caller's struct this library knows: the caller's size, or
// less when the caller's header is newer.
template <typename Struct>
size_t knownBytes(const Struct &value) {
    return value.size < sizeof(Struct) ? value.size : sizeof(Struct);
}

// Every known member but `size` set to 0.
template <typename Struct>
void clearCallerStruct(Struct &value) {
    const uint32_t size = value.size;
    std::memset(&value, 0, knownBytes(value));
    value.size = size;
}

// Copies what the caller's struct has room for; `size` stays the caller's.
template <typename Struct>
void copyToCallerStruct(Struct &target, const Struct &filled) {
    const uint32_t size = target.size;
    std::memcpy(&target, &filled, knownBytes(target));
    target.size = size;
}

// A copy of the caller's struct with every member it does not have set to 0.
template <typename Struct>
Struct readCallerStruct(const Struct &value) {
    Struct copy;
    std::memset(&copy, 0, sizeof copy);
    std::memcpy(&copy, &value, knownBytes(value));
    return copy;
}

}  // namespace zirconv
