// Built with AddressSanitizer (the project's sanitizer build), this program
// loads libzirconv and through it libjpeg with dlopen, so their thread-local
// variables live in dynamically allocated TLS blocks. LeakSanitizer's scan of
// such blocks crashes at exit with GCC 12's runtime on glibc 2.36; not
// tracking them avoids that and leaves leak checking on.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIRCONV_CONVERT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZIRCONV_CONVERT_ASAN 1
#endif

#if defined(ZIRCONV_CONVERT_ASAN)
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
