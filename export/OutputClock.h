// The running timestamp of one exported file. The recorder's clock may step back (a time
// correction from GPS, records written out of order), which a muxer cannot take; the file's
// clock therefore only follows the forward steps of the record times.
#pragma once

#include <cstdint>

namespace korvex {

class OutputClock {
public:
    // A record that lies before its predecessor moves the clock on by this much.
    static constexpr int64_t kBackwardStepMs = 10;

    // Advances by the record's distance from the previous record and returns the timestamp
    // (ms from the start of the file) to write it at. The first record is at 0.
    int64_t advance(int64_t recordMs) {
        if (havePrevious_)
            clockMs_ += previousMs_ > recordMs ? kBackwardStepMs : recordMs - previousMs_;
        previousMs_ = recordMs;
        havePrevious_ = true;
        return clockMs_;
    }

    void reset() { *this = OutputClock(); }
    int64_t now() const { return clockMs_; }

private:
    int64_t clockMs_ = 0;
    int64_t previousMs_ = 0;
    bool havePrevious_ = false;
};

} // namespace korvex
