// Progress of an export in percent, from where the export cursor stands in its playlist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

class ExportProgress {
public:
    // Bank media: every bank of the playlist weighs the same and the bar runs from 0 to 100.
    static ExportProgress forBanks(size_t banks);
    // Per-recording media: the first load took the bar to `floor`; each recording weighs its
    // duration (its share of the records, which come at a steady rate), and the bar runs on to
    // 100.
    static ExportProgress forRecordings(const std::vector<uint32_t>& durationsSec, int floor);

    // Percent after `position` of `count` records of playlist item `item` were read.
    int percent(size_t item, size_t position, size_t count) const;

private:
    std::vector<double> before_; // weight of the items before each item
    std::vector<double> weight_;
    double total_ = 0;
    int floor_ = 0;
};

} // namespace korvex
