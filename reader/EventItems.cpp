/*
 * Turns catalogue entries into event-list items and gives them labels. Bank items use the bank
 * serial as their block and take their event code from the bank's event flag. Recording items get
 * a running block number from the gaps between consecutive recordings, and an event code from
 * their class and parking field. Both kinds keep the catalogue position as their index, along with
 * a copy of the entry.
 */
#include "EventItems.h"

#include "FrameItem.h"

namespace korvex {

namespace {

// Recordings whose start lies at most this far after the previous end share a block.
constexpr int64_t kBlockGapSeconds = 1000;

// One letter per flag in a fixed order, with '-' where a flag is unset: impact and overspeed set
// give "I----O-".
QString flagLetters(const RecordingDescriptor& d) {
    const struct {
        uint32_t set;
        char letter;
    } flags[] = {{d.impact, 'I'},        {d.suddenStop, 'S'}, {d.suddenAcceleration, 'A'},
                 {d.sharpTurn, 'T'},     {d.emergency, 'E'},  {d.overspeed, 'O'},
                 {d.externalSignal, 'X'}};
    QString letters;
    for (const auto& f : flags)
        letters += QLatin1Char(f.set ? f.letter : '-');
    return letters;
}

// Any class other than normal counts as an event; the parking field then picks parking over
// driving.
uint32_t recordingEventCode(const RecordingDescriptor& d) {
    if (d.recordingClass == kClassNormal)
        return kEventNone;
    return d.parking ? kEventParking : kEventDriving;
}

} // namespace

QString eventLabel(uint32_t eventCode, const RecordingDescriptor* descriptor) {
    switch (eventCode) {
    case kEventBank:
        return QStringLiteral("Event");
    case kEventDriving:
    case kEventParking:
        // With a descriptor the label carries the flag letters, for example "DE(I----O-)".
        if (descriptor)
            return QStringLiteral("DE(%1)").arg(flagLetters(*descriptor));
        return eventCode == kEventDriving ? QStringLiteral("DE") : QStringLiteral("PE");
    case kEventParkingMode:
        return QStringLiteral("Parking");
    case kEventForced:
        return QStringLiteral("ForceEvent");
    default:
        return QString();
    }
}

std::vector<EventItem> makeEventItems(const std::vector<BankEntry>& banks) {
    std::vector<EventItem> items;
    items.reserve(banks.size());
    for (size_t i = 0; i < banks.size(); ++i) {
        const BankEntry& bank = banks[i];
        items.emplace_back(static_cast<uint32_t>(i), bank.bankSerial,
                           QDateTime::fromSecsSinceEpoch(bank.startTime, Qt::LocalTime),
                           bank.eventFlag != 0 ? kEventBank : kEventNone, bank);
    }
    return items;
}

std::vector<VelsorEventItem> makeVelsorEventItems(const std::vector<RecordingDescriptor>& list) {
    std::vector<VelsorEventItem> items;
    items.reserve(list.size());
    uint32_t block = 0;
    int64_t previousEnd = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const RecordingDescriptor& d = list[i];
        const int64_t start = d.startEpoch();
        // The first recording opens block 1 even when its start lies near the epoch.
        if (i == 0 || start < previousEnd || start - previousEnd > kBlockGapSeconds)
            ++block;
        // Only the end of the immediately preceding recording is compared, not the latest end in
        // the block.
        previousEnd = start + d.trailer.durationSec;
        items.emplace_back(static_cast<uint32_t>(i), block, d.start, recordingEventCode(d), d);
    }
    return items;
}

void registerItemMetaTypes() {
    qRegisterMetaType<H26xFrameItem*>();
    qRegisterMetaType<EventItem*>();
    qRegisterMetaType<VelsorEventItem*>();
    // Signals declared inside the namespace name the types without it.
    qRegisterMetaType<H26xFrameItem*>("H26xFrameItem*");
    qRegisterMetaType<EventItem*>("EventItem*");
    qRegisterMetaType<VelsorEventItem*>("VelsorEventItem*");
}

} // namespace korvex
