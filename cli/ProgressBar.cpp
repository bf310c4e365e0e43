/*
 * Draws export progress on standard error, deciding once at construction whether stderr is a
 * terminal; show() skips a percentage equal to the last one shown, and finish() ends the redrawn
 * line.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace korvex::cli {

namespace {
constexpr int kBarWidth = 40;
}

ProgressBar::ProgressBar() : terminal_(isatty(STDERR_FILENO) != 0) {}

void ProgressBar::show(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == last_)
        return;
    if (terminal_) {
        // Integer share of the 40 cells: 42% fills 42*40/100 = 16 cells, and 100% fills all 40.
        const int filled = percent * kBarWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kBarWidth - filled), ' ').c_str(), percent);
        drawn_ = true;
    } else if (last_ < 0 || percent / 10 != last_ / 10) {
        std::fprintf(stderr, "progress %d%%\n", percent);
    }
    std::fflush(stderr);
    last_ = percent;
}

void ProgressBar::finish() {
    if (terminal_ && drawn_)
        std::fputc('\n', stderr);
    drawn_ = false;
}

} // namespace korvex::cli
