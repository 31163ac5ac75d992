// Rows predicted from the left throughout: a running sum of differences.
#pragma once

#include <cstdint>

namespace zirconv::lossless {

// out[x] = start + d[0] + ... + d[x], modulo 2^16: a row predicted from the
// left throughout, from `start` in column 0.
void runningSum(const int16_t *d, int32_t width, int32_t start, uint16_t *out);

// The same, each value stored as the full-precision output stores a sample
// of a one-component frame: kept to the precision (`mask`) and shifted left
// by the point transform `pt`. (Keeping the running value to the precision
// changes no later sample: reconstruction is modulo 2^P.)
void runningSumStored(const int16_t *d, int32_t width, int32_t start, uint16_t *out, uint16_t mask,
                      int pt);

// A row of `groups` interleaved components (2 to 4) predicted from the left
// throughout: each component's own running sum, out[x] = out[x - groups] +
// d[x] modulo 2^16, the first group's from starts[0 .. groups - 1].
void interleavedRunningSum(const int16_t *d, int32_t samples, int groups, const int32_t *starts,
                           uint16_t *out);

// A row of pairs of a 4:2:2 scan of three components predicted from the left
// throughout: groups [Y left][Y right][Cb][Cr], the Y samples one running
// sum in the order they lie in the image (a pair's left sample follows the
// right one of the pair before), Cb and Cr each their own, from
// starts[0..2] (Y, Cb, Cr).
void pairRowRunningSum(const int16_t *d, int32_t samples, const int32_t *starts, uint16_t *out);

}  // namespace zirconv::lossless
