// Where the G-sensor graph takes its data: the samples of the loaded recording and its range.
// The main window implements it over the reader and the read thread.
#pragma once

#include "RecordFormat.h"
#include "RecordingSpan.h"

#include <vector>

namespace korvex {

class GSensorSource {
public:
    virtual ~GSensorSource() = default;

    virtual std::vector<TelemetrySample> gsensorSamples() const = 0;
    virtual RecordingSpan loadedRecordingSpan() const = 0;
};

} // namespace korvex
