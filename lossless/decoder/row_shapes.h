// How the samples of a scan of several components sit in a row buffer: a
// row is a sequence of groups (a column of an interleaved row, a pair of a
// two-sample row), each place of a group with its own table and its own
// neighbours.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "lossless/decoder/hot_inline.h"

namespace zirconv::lossless {

// Calls f(std::integral_constant<int, J>) for J = 0, 1, ..., so that f sees
// each place of a column or pair as a constant.
template <class F, int... J>
ZIRCONV_HOT void forEachPlace(F &&f, std::integer_sequence<int, J...>) {
    (f(std::integral_constant<int, J>{}), ...);
}

// Where each place of a group (a column of an interleaved row, a pair of a
// two-sample row) takes its table and its neighbours from. Place k is
// predicted from left[leftOf(k)], the sample kept for place leftOf(k), and
// from the row above at its own place and `aboveLeftBack(k)` places before
// it; its difference is coded with the scan's table tableOf(k).
//
// Interleaved, N components sampled 1x1: place k is component k, whose left
// neighbour is its own sample one column before.
template <int N>
struct InterleavedShape {
    static constexpr int kPlaces = N;
    static constexpr int tableOf(int k) { return k; }
    static constexpr int leftOf(int k) { return k; }
    static constexpr int aboveLeftBack(int) { return N; }
    // In the first group, whether a place is predicted from its left
    // neighbour (inside the group) rather than from above.
    static constexpr bool firstGroupFromLeft(int) { return false; }
    static constexpr int32_t samplesPerRow(int32_t width) { return width * N; }
};

// Two-sample, the first component sampled 2x1 and N - 1 others 1x1: a pair
// is [first component, left][first component, right][component 1] ...
// [component N-1]. The first component's left place follows the right place
// of the pair before, its right place the left one; the others are predicted
// on the grid of their own samples, pair to pair.
template <int N>
struct TwoSampleShape {
    static constexpr int kPlaces = N + 1;
    static constexpr int tableOf(int k) { return k < 2 ? 0 : k - 1; }
    static constexpr int leftOf(int k) { return k == 0 ? 1 : k == 1 ? 0 : k; }
    static constexpr int aboveLeftBack(int k) {
        return k == 0 ? kPlaces - 1 : k == 1 ? 1 : kPlaces;
    }
    static constexpr bool firstGroupFromLeft(int k) { return k == 1; }
    static constexpr int32_t samplesPerRow(int32_t width) { return ((width + 1) / 2) * kPlaces; }
};

}  // namespace zirconv::lossless
