// Cards whose entries make trips: drives cut into files with and without small pauses, an event
// recording inside a drive, and a second drive five minutes later.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace korvex::test {

// Bank media, placeholder video and the forge's drive through Seoul in "$GPRMC" sentences, one
// a second.
// Trip 0: banks of 10 s at kBankTripStart, +10, +20 (entries 0, 1, 2) and an event bank inside
// the second one (entry 3). Trip 1: two banks from five minutes after trip 0 ends (entries 4, 5).
constexpr int64_t kBankTripStart = 1797000000; // 2026-12-11 14:40:00 UTC
int writeBankTripCard(const QString& root);

// Per-recording media with encoded bodies (GPS in the data track). Trip 0: recordings of 3 s at
// recordingTripStart(), +3 s (no pause) and +8 s (a 2 s pause). Trip 1: one recording five
// minutes later.
QDateTime recordingTripStart(); // local time
int writeRecordingTripCard(const QString& root);

} // namespace korvex::test
