// Alternating timed runs of two decoders on the same input, and their ratio. On a shared machine
// the load changes from one minute to the next; runs taken in turn see the same load, so the
// ratio of each pair means more than either figure alone.
#pragma once

#include <functional>
#include <vector>

namespace korvex::bench {

struct PairedRuns {
    // Seconds of each run; a failed run ends the series (fewer pairs than asked).
    std::vector<double> mine, reference;
    // Processor seconds each run used (this process and the children it waited for). On a
    // loaded machine the wall time mostly measures the others; the work done stays the same.
    std::vector<double> mineCpu, referenceCpu;
    bool ok = false; // every asked pair ran

    // Pictures per second of our side over the reference's, pair by pair.
    std::vector<double> ratios(int pictures) const;
    // Processor seconds of the reference over ours, pair by pair: above 1 when we work less.
    std::vector<double> cpuRatios() const;
};

// Runs `mine` then `reference`, `pairs` times. Each returns seconds, or a value <= 0 on failure.
PairedRuns alternate(int pairs, const std::function<double()>& mine,
                     const std::function<double()>& reference);

double minimumOf(std::vector<double> values);
double medianOf(std::vector<double> values);

} // namespace korvex::bench
