// The time range of the recording (bank or recording file) that the read thread has loaded.
#pragma once

#include <cstdint>

namespace korvex {

struct RecordingSpan {
    int64_t start = 0; // seconds since 1970
    int64_t end = 0;
};

} // namespace korvex
