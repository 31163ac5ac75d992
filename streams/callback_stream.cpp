/*
 * Adapts a C host's struct of callbacks to the ByteStream calls, passing the host's user pointer
 * along each time and turning 64-bit positions into 32-bit ones or -1.
 */
#include "streams/callback_stream.h"

#include <cstring>

#include "common/caller_structs.h"

namespace zirconv {

namespace {

constexpr int64_t kMaxPosition = INT32_MAX;

}  // namespace

CallbackStream::CallbackStream(const ZirConvCStream &callbacks)
    : callbacks_(readCallerStruct(callbacks)) {}

int32_t CallbackStream::Read(void *buffer, uint32_t count) {
    if (callbacks_.read == nullptr) return -1;
    int32_t got = callbacks_.read(callbacks_.user, buffer, count);
    // A count the host cannot have delivered is an error, not data.
    if (got < -1 || (got > 0 && static_cast<uint32_t>(got) > count)) return -1;
    return got;
}

int32_t CallbackStream::Seek(int32_t offset, int32_t origin) {
    if (callbacks_.seek == nullptr || origin < 0 || origin > 2) return -1;
    int64_t position = callbacks_.seek(callbacks_.user, offset, origin);
    if (position < 0 || position > kMaxPosition) return -1;
    return static_cast<int32_t>(position);
}

int32_t CallbackStream::Write(const void *buffer, uint32_t count) {
    // Write reports 1 or 0, so a missing callback gives 0 here and not the -1 of the other calls.
    if (callbacks_.write == nullptr) return 0;
    return callbacks_.write(callbacks_.user, buffer, count) != 0 ? 1 : 0;
}

int32_t CallbackStream::GetLength() {
    if (callbacks_.seek == nullptr) return -1;
    // The length is found by moving: note the position, seek to the end, then go back even when
    // finding the end failed. The position stays 64-bit, so one beyond 2^31 - 1 can still be
    // restored.
    int64_t here = callbacks_.seek(callbacks_.user, 0, 1);
    if (here < 0) return -1;
    int64_t end = callbacks_.seek(callbacks_.user, 0, 2);
    callbacks_.seek(callbacks_.user, here, 0);
    return end < 0 || end > kMaxPosition ? -1 : static_cast<int32_t>(end);
}

}  // namespace zirconv
