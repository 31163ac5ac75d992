// How a fatal libjpeg error ends an import or export: the error exit shows
// the message box and jumps back to the worker that set the jump target.
// Warnings and trace messages are dropped.
#pragma once

#include <csetjmp>

#include "jpeg/libjpeg.h"

namespace zirconv {

// The library part comes first so that the codec object's `err` pointer also
// leads to the jump target.
struct JpegErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jumpTarget;
};

// libjpeg `error_exit`: shows "JPEG error:" with libjpeg's formatted text, then
// jumps to the worker's jump target. Never returns.
[[noreturn]] void report_error_and_jump(j_common_ptr codec);

// libjpeg `output_message`: drops the message.
void discard_message(j_common_ptr codec);

// Sets up `errors` with libjpeg's defaults and the two methods above; the
// result goes into the codec object's `err` before the object is created.
jpeg_error_mgr *useJpegErrorManager(JpegErrorManager &errors);

}  // namespace zirconv
