/*
 * Turns a read position in the playlist into a percent: each item gets a weight and the sum of the
 * weights before it, and the bar spreads from the floor to 100 in proportion.
 */
#include "ExportProgress.h"

#include <algorithm>
#include <cmath>

namespace korvex {

ExportProgress ExportProgress::forBanks(size_t banks) {
    return forRecordings(std::vector<uint32_t>(banks, 1), 0);
}

ExportProgress ExportProgress::forRecordings(const std::vector<uint32_t>& durationsSec, int floor) {
    ExportProgress p;
    p.floor_ = std::clamp(floor, 0, 100);
    for (uint32_t d : durationsSec) {
        // A recording whose trailer gives no duration still holds records.
        const double w = std::max<uint32_t>(d, 1);
        p.before_.push_back(p.total_);
        p.weight_.push_back(w);
        p.total_ += w;
    }
    return p;
}

int ExportProgress::percent(size_t item, size_t position, size_t count) const {
    if (weight_.empty() || item >= weight_.size())
        return 100;
    // With no records the item counts as fully read.
    const double within = count == 0 ? 1.0 : std::min(1.0, double(position) / double(count));
    const double done = (before_[item] + weight_[item] * within) / total_;
    // For example, with a floor of 20 and recordings of 60 s and 30 s, reaching 15 of 30 records
    // of item 1 gives (60 + 30 × 0.5) / 90 ≈ 0.833, so 20 + floor(66.7) = 86.
    return std::clamp(floor_ + static_cast<int>(std::floor(done * (100 - floor_))), floor_, 100);
}

} // namespace korvex
