// Export progress on the standard error stream: a bar redrawn in place on a terminal, one line
// per tenth otherwise (so logs stay short).
#pragma once

namespace korvex::cli {

class ProgressBar {
public:
    ProgressBar();
    void show(int percent);
    // Ends the bar's line on a terminal.
    void finish();

private:
    bool terminal_ = false;
    int last_ = -1;
    bool drawn_ = false;
};

} // namespace korvex::cli
