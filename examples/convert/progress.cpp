/*
 * Shows a task's percentage on standard error through one shared Display. progressBegin resets it,
 * progressReport draws only while it is active, and progressEnd finishes the line and makes it
 * inactive, so later reports are ignored until the next begin.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace convert {

namespace {

struct Display {
    bool active = false;
    bool terminal = false;
    int shown = -1;  // last percentage drawn (bar) or last tenth printed (line)
    std::string label;
};

Display display;

constexpr int barWidth = 30;

void drawBar(int percent) {
    char bar[barWidth + 1];
    // Integer division rounds down: 50% fills 15 of the 30 cells, 99% fills 29.
    int filled = percent * barWidth / 100;
    for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", display.label.c_str(), bar, percent);
    std::fflush(stderr);
}

}  // namespace

void progressBegin(const std::string &label, bool enabled) {
    display = Display();
    if (!enabled) return;
    display.active = true;
    display.terminal = isatty(STDERR_FILENO) != 0;
    display.label = label;
    if (!display.terminal) std::fprintf(stderr, "%s:", label.c_str());
}

void progressReport(int32_t percent) {
    if (!display.active) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (display.terminal) {
        if (percent != display.shown) drawBar(percent);
        display.shown = percent;
        return;
    }
    // Prints each tenth passed since the last report. As `shown` starts at -1, the first report
    // prints 0%; a jump from 20 to 45 prints 30% and 40%.
    int tenth = percent / 10;
    while (display.shown < tenth) {
        ++display.shown;
        std::fprintf(stderr, " %d%%", display.shown * 10);
    }
}

void progressEnd(bool succeeded) {
    if (!display.active) return;
    if (succeeded) progressReport(100);
    if (display.terminal) {
        std::fputs(succeeded ? "\n" : "  failed\n", stderr);
    } else {
        std::fputs(succeeded ? " done\n" : " failed\n", stderr);
    }
    std::fflush(stderr);
    display.active = false;
}

}  // namespace convert
