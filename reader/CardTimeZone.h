// The zone a card's times are in, and the recorder's clock turned into UTC.
//
// Bank media stamp their records in seconds since 1970, UTC. Per-recording media name each
// recording after the recorder's wall clock, which the store reads in the computer's zone; the
// recorder's clock runs in the zone of its "System/GMT" setting (the index's settings block on
// bank media, "Config/DudadIda.cfg" on per-recording media). Without a readable setting the
// computer's zone stands in.
#pragma once

#include <QString>
#include <QTimeZone>

#include <cstdint>

namespace korvex {

class Reader;

struct CardTimeZone {
    enum class Source {
        Card,     // the card's own setting
        Computer, // the card has none (or none that can be read): the computer's zone
    };
    Source source = Source::Computer;
    QTimeZone zone;  // a fixed offset for the card's setting
    QString label;   // "GMT +09:00" for the card's setting, the zone's id for the computer's
    int gmtCode = 0; // the stored code, for Source::Card

    // "card setting GMT +09:00" or "computer's zone Asia/Seoul": how the output names it.
    QString description() const;
};

// The zone the card's times are in: its "System/GMT" setting, else the computer's zone.
CardTimeZone cardTimeZone(const Reader& reader);

// Turns the recorder's clock into UTC for the media kind of `reader`.
class RecorderClock {
public:
    explicit RecorderClock(const Reader& reader);
    RecorderClock(int mediaKind, CardTimeZone zone);

    // `recordMs`: a record's time as the store hands it out (seconds × 1000 + µs / 1000).
    int64_t utcMs(int64_t recordMs) const;
    const CardTimeZone& zone() const { return zone_; }

private:
    int mediaKind_;
    CardTimeZone zone_;
};

} // namespace korvex
