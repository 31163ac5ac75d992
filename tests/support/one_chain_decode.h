// The lossless decode through the one-chain decoder alone, as the reference
// the two-chain, interval-pair and threaded paths must match: the decoder's
// own call, told to take one chain. A bufferSize of 0 asks for the legacy
// import's bytes, any other for full samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/failure.h"
#include "lossless/decoder/decode_driver.h"
#include "streams/input_source.h"
#include "zirconv.h"

namespace zirconv_test {

inline ZirConvStatus decodeInOneChain(zirconv::InputArgument argument, void *buffer,
                                      size_t bufferSize, int32_t stride, ProgressCallback progress,
                                      ZirConvMessage *message) {
    using namespace zirconv;
    return runCall(message, [&] {
        InputSource input{argument};
        lossless::DecodeTarget target;
        target.kind =
            bufferSize == 0 ? lossless::OutputKind::LegacyBytes : lossless::OutputKind::FullSamples;
        target.buffer = static_cast<uint8_t *>(buffer);
        target.stride = stride;
        target.bufferSize = bufferSize;
        target.oneChain = true;
        input.read(
            [&](InputSource &source) { lossless::decodeLossless(source, target, progress); });
    });
}

}  // namespace zirconv_test
