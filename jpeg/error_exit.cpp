#include "jpeg/error_manager.h"

#include "platform/message_box.h"

namespace zirconv {

void report_error_and_jump(j_common_ptr codec) {
    char text[JMSG_LENGTH_MAX];
    (*codec->err->format_message)(codec, text);
    platform::showMessageBox("JPEG error:", text);
    // Only libjpeg's own frames lie between here and the worker that set the
    // target, so the jump skips no destructor.
    std::longjmp(reinterpret_cast<JpegErrorManager *>(codec->err)->jumpTarget, 1);
}

void discard_message(j_common_ptr) {}

jpeg_error_mgr *useJpegErrorManager(JpegErrorManager &errors) {
    jpeg_error_mgr *library = jpeg_std_error(&errors.library);
    library->error_exit = report_error_and_jump;
    library->output_message = discard_message;
    return library;
}

}  // namespace zirconv
