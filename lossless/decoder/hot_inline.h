// Forced inlining of the decoder's per-sample steps. Optimised builds depend
// on it: the row loops keep the bit reader in registers only when every step
// of a sample is inlined into them. Sanitizer builds, which check the code
// rather than time it, leave inlining to the compiler: forced into the more
// than a hundred row loops, the instrumented steps make one file take
// minutes to compile.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZIRCONV_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ZIRCONV_SANITIZED_BUILD 1
#endif
#endif

#if defined(ZIRCONV_SANITIZED_BUILD)
// A function every sample goes through.
#define ZIRCONV_HOT inline
// The same for a lambda, after its parameter list.
#define ZIRCONV_HOT_LAMBDA
#else
#define ZIRCONV_HOT [[gnu::always_inline]] inline
#define ZIRCONV_HOT_LAMBDA __attribute__((always_inline))
#endif
