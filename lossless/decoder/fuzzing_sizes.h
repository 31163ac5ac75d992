// Sizes of the split decode's rounds, bands and blocks, which fuzzing builds
// make small.
#pragma once

namespace zirconv::lossless {

// Fuzzing builds take these paths on the small inputs a fuzzer makes: there
// rounds, bands and blocks are a few bytes or samples long.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr bool kFuzzingSizes = true;
#else
inline constexpr bool kFuzzingSizes = false;
#endif
template <typename T>
constexpr T sized(T usual, T whenFuzzing) {
    return kFuzzingSizes ? whenFuzzing : usual;
}

}  // namespace zirconv::lossless
