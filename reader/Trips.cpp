#include "Trips.h"

#include "Reader.h"

#include <algorithm>
#include <numeric>

namespace korvex {

std::vector<Trip> groupTrips(const std::vector<EntrySpan>& spans) {
    std::vector<int> order(spans.size());
    std::iota(order.begin(), order.end(), 0);
    // Catalogues are mostly in time order already, but archives and renamed files need not be;
    // equal starts keep catalogue order so the listing is stable.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return spans[size_t(a)].start < spans[size_t(b)].start; });
    std::vector<Trip> trips;
    for (int i : order) {
        const EntrySpan& s = spans[size_t(i)];
        const int64_t end = std::max(s.start, s.end);
        // Measured against the trip's latest end, not the previous entry's: an event recording
        // inside a long drive must not cut the drive in two.
        if (trips.empty() || s.start > trips.back().end + kTripJoinSeconds) {
            Trip t;
            t.number = int(trips.size());
            t.start = s.start;
            t.end = end;
            trips.push_back(std::move(t));
        }
        Trip& t = trips.back();
        t.entries.push_back(i);
        t.end = std::max(t.end, end);
    }
    return trips;
}

std::vector<Trip> bankTrips(const std::vector<BankEntry>& banks) {
    std::vector<EntrySpan> spans;
    spans.reserve(banks.size());
    for (const BankEntry& b : banks)
        spans.push_back({b.startTime, b.endTime});
    return groupTrips(spans);
}

std::vector<Trip> recordingTrips(const std::vector<RecordingDescriptor>& recordings) {
    std::vector<EntrySpan> spans;
    spans.reserve(recordings.size());
    for (const RecordingDescriptor& r : recordings)
        spans.push_back({r.startEpoch(), r.endEpoch()});
    return groupTrips(spans);
}

std::vector<Trip> tripsOf(const Reader& reader) {
    return reader.mediaKind() == kBankMedia ? bankTrips(reader.bankCatalogue())
                                            : recordingTrips(reader.recordingCatalogue());
}

int tripOfEntry(const std::vector<Trip>& trips, int entry) {
    for (const Trip& t : trips)
        if (std::find(t.entries.begin(), t.entries.end(), entry) != t.entries.end())
            return t.number;
    return -1;
}

} // namespace korvex
