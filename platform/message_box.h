// The modal message box of the JPEG error exit. On this platform the caption
// and text go to a handler the host may install (ZirConv_SetMessageHandler);
// by default one line "caption text" is written to standard error, which is
// what a console host's modal box amounts to. Returns when the handler does.
#pragma once

namespace zirconv::platform {

void showMessageBox(const char *caption, const char *text);

}  // namespace zirconv::platform
