// A C host's callback struct (ZirConvCStream) as a ByteStream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zirconv.h"

namespace zirconv {

// Forwards to a C host's callbacks. A missing callback fails its operation.
// Positions beyond what ByteStream's 32-bit seek can express fail the seek.
class CallbackStream : public ByteStream {
public:
    // `callbacks` has passed requireStruct: only what its size covers is read.
    explicit CallbackStream(const ZirConvCStream &callbacks);

    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Write(const void *buffer, uint32_t count) override;
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override;

private:
    ZirConvCStream callbacks_;
};

}  // namespace zirconv
