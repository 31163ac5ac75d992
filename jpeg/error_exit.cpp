#include "jpeg/error_manager.h"
#include "platform/message_box.h"

namespace zirconv {
namespace {

JpegErrorManager *managerOf(j_common_ptr codec) {
    return reinterpret_cast<JpegErrorManager *>(codec->err);
}

}  // namespace

void report_error_and_jump(j_common_ptr codec) {
    JpegErrorManager *errors = managerOf(codec);
    (*codec->err->format_message)(codec, errors->errorText);
    if (errors->showFatalErrors) platform::showMessageBox("JPEG error:", errors->errorText);
    // Only libjpeg's own frames lie between here and the worker that set the
    // target, so the jump skips no destructor.
    std::longjmp(errors->jumpTarget, 1);
}

void keep_first_warning(j_common_ptr codec) {
    JpegErrorManager *errors = managerOf(codec);
    if (errors->firstWarning[0] == '\0') (*codec->err->format_message)(codec, errors->firstWarning);
}

jpeg_error_mgr *useJpegErrorManager(JpegErrorManager &errors, bool showFatalErrors) {
    jpeg_error_mgr *library = jpeg_std_error(&errors.library);
    library->error_exit = report_error_and_jump;
    library->output_message = keep_first_warning;
    errors.showFatalErrors = showFatalErrors;
    errors.errorText[0] = '\0';
    errors.firstWarning[0] = '\0';
    return library;
}

}  // namespace zirconv
