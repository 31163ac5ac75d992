// What the processor offers beyond plain x86-64, asked once per process: the
// lossless decoder keeps a plain version of every loop and a faster one that
// needs SSSE3 (byte shuffles), AVX2 (sixteen samples a step) or BMI2 (shifts
// by any register).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
namespace zirconv::lossless {

inline bool processorHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

inline bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

inline bool processorHasBmi2() {
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}

}  // namespace zirconv::lossless
#endif
