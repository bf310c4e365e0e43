// Drives as people think of them: a trip is a maximal run of catalogue entries, in time order,
// where each entry starts at most a minute after the trip so far ends. Event recordings made
// during a drive fall inside it and so belong to it.
#pragma once

#include "CatalogueTypes.h"

#include <cstdint>
#include <vector>

namespace korvex {

class Reader;

// The longest pause between two entries of one trip.
constexpr int64_t kTripJoinSeconds = 60;

struct Trip {
    int number = 0;           // from 0, in time order
    std::vector<int> entries; // catalogue positions, by start time
    int64_t start = 0;        // seconds since 1970, as the catalogue holds the entries' times
    int64_t end = 0;          // the latest end of its entries
};

// Time spans of catalogue entries, in catalogue order (start, end in seconds). An entry whose
// end lies before its start (a damaged trailer or header) counts as lasting no time.
struct EntrySpan {
    int64_t start = 0;
    int64_t end = 0;
};

std::vector<Trip> groupTrips(const std::vector<EntrySpan>& spans);
std::vector<Trip> bankTrips(const std::vector<BankEntry>& banks);
std::vector<Trip> recordingTrips(const std::vector<RecordingDescriptor>& recordings);
// The trips of the store's current media kind.
std::vector<Trip> tripsOf(const Reader& reader);

// The trip holding catalogue entry `entry`; -1 when none does.
int tripOfEntry(const std::vector<Trip>& trips, int entry);

} // namespace korvex
