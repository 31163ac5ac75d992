// The size-prefixed structs as a later header might declare them: every
// current member, then one added at the end. A caller built against such a
// header passes the larger size; one built against the first version passes
// the size up to the end of that version's members. The library must accept
// both and touch nothing beyond what it knows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zirconv.h"

namespace zirconv_test {

constexpr uint64_t kUntouched = 0x5A5A5A5A5A5A5A5Aull;

template <typename Struct>
struct LaterVersion {
    Struct current;
    uint64_t added = kUntouched;
};

// Bytes up to the end of a first-version member, written out per struct so
// that the test does not borrow the library's own figures.
#define FIRST_VERSION_END(Struct, member) \
    (offsetof(Struct, member) + sizeof(static_cast<Struct *>(nullptr)->member))

constexpr uint32_t kFirstCStream = FIRST_VERSION_END(ZirConvCStream, seek);
constexpr uint32_t kFirstJpegInfo = FIRST_VERSION_END(ZirConvJpegInfo, hasComment);
constexpr uint32_t kFirstJpegReport = FIRST_VERSION_END(ZirConvJpegDecodeReport, commentLength);
constexpr uint32_t kFirstLosslessInfo = FIRST_VERSION_END(ZirConvLosslessInfo, fullTotalBytes);
constexpr uint32_t kFirstEncodeOptions = FIRST_VERSION_END(ZirConvLosslessEncodeOptions, progress);

}  // namespace zirconv_test
