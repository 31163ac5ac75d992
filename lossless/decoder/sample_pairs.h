// A second look-up for one-component scans whose samples are mostly short:
// the next kDifferenceLookupBits bits often hold two whole samples (code and
// extra bits each), and one look-up then gives both differences. Decoding a
// row is a chain of look-ups, each waiting for the bits the one before
// consumed; taking two samples per link shortens the chain.
//
// Entry packing (64 bits):
//   bits 0..7    bits consumed: both samples, or the first alone; 0 when the
//                first sample's code and extra bits do not fit the index
//                (the sample is then decoded through the difference look-up)
//   bits 8..15   samples given: 1 or 2 (0 with the above)
//   bits 16..31  the first difference, modulo 2^16
//   bits 32..47  the second difference, modulo 2^16
#pragma once

#include <cstdint>

#include "lossless/decoder/lossless_records.h"

namespace zirconv::lossless {

inline uint32_t pairBits(uint64_t entry) {
    return static_cast<uint8_t>(entry);
}
inline uint32_t pairSamples(uint64_t entry) {
    return static_cast<uint8_t>(entry >> 8);
}
inline uint32_t pairFirst(uint64_t entry) {
    return static_cast<uint16_t>(entry >> 16);
}
inline uint32_t pairSecond(uint64_t entry) {
    return static_cast<uint16_t>(entry >> 32);
}

// Fills `pairs` from a table's difference look-up. True when two-sample
// entries make up at least half of it: with the codes' lengths matching how
// often they occur, the index bits of the data are close to uniform, so that
// share is about how often a look-up gives two samples.
bool buildPairLookup(const uint32_t *differenceLookup, uint64_t *pairs);

}  // namespace zirconv::lossless
