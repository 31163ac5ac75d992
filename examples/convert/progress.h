// Progress display on standard error, fed by the library's ProgressCallback.
// The callback carries no context, so the display is one per process.
#pragma once

#include <cstdint>
#include <string>

namespace convert {

// Starts a task: a bar redrawn in place when standard error is a terminal,
// otherwise one plain line with a percentage every tenth. Disabled: nothing.
void progressBegin(const std::string &label, bool enabled);

// The ProgressCallback handed to the library; also used for the rows that
// the program moves itself (TIFF has no callback).
void progressReport(int32_t percent);

// Ends the task, showing 100% when it succeeded (the lossless import never
// reports 100 itself).
void progressEnd(bool succeeded);

}  // namespace convert
