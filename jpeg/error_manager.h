// How libjpeg's messages reach the library. A fatal error ends an import or
// export: its text is kept and, for the entry points that report through the
// message handler, shown there; then the error exit jumps back to the worker
// that set the jump target. Warnings are counted by libjpeg and the first
// one's text is kept, for the callers that report them; trace messages are
// dropped.
#pragma once

#include <csetjmp>

#include "jpeg/libjpeg.h"

namespace zirconv {

// The library part comes first so that the codec object's `err` pointer also
// leads to the rest.
struct JpegErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jumpTarget;
    // Whether a fatal error goes to the message handler (the entry points of
    // version 1) or only into `errorText` (those that return a status).
    bool showFatalErrors;
    char errorText[JMSG_LENGTH_MAX];     // the fatal error's text, or empty
    char firstWarning[JMSG_LENGTH_MAX];  // the first warning's text, or empty
};

// libjpeg `error_exit`: keeps libjpeg's formatted text, shows it with the
// caption "JPEG error:" when the manager says so, then jumps to the worker's
// jump target. Never returns.
[[noreturn]] void report_error_and_jump(j_common_ptr codec);

// libjpeg `output_message`, which its default message emitter calls for the
// first warning only: keeps that warning's text.
void keep_first_warning(j_common_ptr codec);

// Sets up `errors` with libjpeg's defaults and the two methods above; the
// result goes into the codec object's `err` before the object is created.
jpeg_error_mgr *useJpegErrorManager(JpegErrorManager &errors, bool showFatalErrors = true);

}  // namespace zirconv
