// The modal message box of the JPEG error exit. The caption and text go to
// the handler the host installed with ZirConv_SetMessageHandler, or, without
// one, to the platform's own box (default_message_box.h). Returns when the
// handler or the box does.
#pragma once

namespace zirconv::platform {

void showMessageBox(const char *caption, const char *text);

}  // namespace zirconv::platform
