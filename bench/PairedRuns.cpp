/*
 * Times two decoders in turn and compares them pair by pair. alternate calls each callable through
 * measured, which records the processor seconds spent around it and returns the wall seconds the
 * callable reports; it stops at the first failure. ratios and cpuRatios then divide the series
 * element by element, and minimumOf and medianOf reduce a series to one figure.
 */
#include "PairedRuns.h"

#include <algorithm>

#include <sys/resource.h>

namespace korvex::bench {

// Pictures per second over pictures per second reduces to reference[i] / mine[i]: 300 pictures in
// 10 s against 12 s gives 30 / 25 = 1.2. Pairs are taken only up to the shorter series.
std::vector<double> PairedRuns::ratios(int pictures) const {
    std::vector<double> out;
    for (size_t i = 0; i < mine.size() && i < reference.size(); ++i)
        out.push_back((pictures / mine[i]) / (pictures / reference[i]));
    return out;
}

// measured records processor time before a run's result is checked, so a failed run still leaves
// an entry here; pairing stops at the shorter series.
std::vector<double> PairedRuns::cpuRatios() const {
    std::vector<double> out;
    for (size_t i = 0; i < mineCpu.size() && i < referenceCpu.size(); ++i)
        out.push_back(referenceCpu[i] / mineCpu[i]);
    return out;
}

namespace {

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// User and system time of this process and of its waited-for children so far.
double processorSeconds() {
    // Both counters are summed because one side may run in a child process, whose time shows under
    // RUSAGE_CHILDREN only after it has been waited for.
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

// Runs `run`, returning its result and adding the processor time it used to `cpu`.
double measured(const std::function<double()>& run, std::vector<double>& cpu) {
    // RUSAGE_SELF covers every thread of this process, so work by other threads during `run` is
    // counted too.
    const double before = processorSeconds();
    const double result = run();
    cpu.push_back(processorSeconds() - before);
    return result;
}

} // namespace

// A result <= 0 returns at once with ok still false; mine and reference grow only after both runs
// of a pair succeed, so they stay the same length.
PairedRuns alternate(int pairs, const std::function<double()>& mine,
                     const std::function<double()>& reference) {
    PairedRuns runs;
    for (int i = 0; i < pairs; ++i) {
        const double a = measured(mine, runs.mineCpu);
        if (a <= 0)
            return runs;
        const double b = measured(reference, runs.referenceCpu);
        if (b <= 0)
            return runs;
        runs.mine.push_back(a);
        runs.reference.push_back(b);
    }
    runs.ok = true;
    return runs;
}

double minimumOf(std::vector<double> values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// For an even count the two middle values are averaged: {1, 4, 2, 3} sorts to {1, 2, 3, 4} and
// gives 2.5.
double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace korvex::bench
