// What a JPEG error looks like when the host installed no message handler.
// On Windows: a modal MessageBoxA without owner window, the caption and text
// as given and the information icon with an OK button (MB_ICONINFORMATION).
// Elsewhere there is no such box: one line "caption text" goes to standard
// error, which is what a console host's modal box amounts to.
#pragma once

namespace zirconv::platform {

void defaultMessageBox(const char *caption, const char *text);

}  // namespace zirconv::platform
