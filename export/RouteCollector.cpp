#include "RouteCollector.h"

#include "EventItems.h"
#include "Reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace korvex {

int Route::validPoints() const {
    return static_cast<int>(
        std::count_if(points.begin(), points.end(), [](const RoutePoint& p) { return p.valid(); }));
}

void RouteCollector::add(const RecordHeader& header, const uint8_t* payload, uint32_t size) {
    if (payload == nullptr)
        return;
    if (header.type == kRecordGps) {
        addGps(header, payload, size);
        return;
    }
    if (header.type != kRecordGSensor)
        return;
    for (size_t at = 0; at + sizeof(TelemetrySample) <= size; at += sizeof(TelemetrySample)) {
        TelemetrySample sample;
        std::memcpy(&sample, payload + at, sizeof sample);
        route_.gsensor.push_back(sample);
    }
}

void RouteCollector::addGps(const RecordHeader& header, const uint8_t* payload, uint32_t size) {
    const int64_t recordMs = int64_t(header.sec) * 1000 + header.usec / 1000;
    if (storedFixes_) {
        if (size < sizeof(GpsFix))
            return;
        RoutePoint point;
        point.sec = header.sec;
        point.usec = header.usec;
        std::memcpy(&point.fix, payload, sizeof(GpsFix));
        normaliseStoredFix(reinterpret_cast<uint8_t*>(&point.fix), sizeof(GpsFix));
        // A fix carries a time of its own when the receiver's time is in it; one that only
        // repeats the record's time says nothing the recorder's clock does not.
        const int64_t fixMs = int64_t(point.fix.sec) * 1000 + point.fix.usec / 1000;
        point.ownTime = point.fix.sec != 0 && fixMs != point.recordMs();
        point.utcMs = point.ownTime ? fixMs : clock_.utcMs(point.recordMs());
        route_.points.push_back(point);
        return;
    }
    // Every sentence the record completes is a fix of its own time: one begun in the record
    // before belongs to that record, one that says when it was taken is placed there.
    for (const NmeaFix& sentence :
         takeGprmcFixes(carry_, reinterpret_cast<const char*>(payload), size)) {
        RoutePoint point;
        point.fix = sentence.fix;
        int64_t ms = sentence.startedInCarry && previousGpsMs_ ? *previousGpsMs_ : recordMs;
        if (sentence.utcMs) {
            point.ownTime = true;
            point.utcMs = *sentence.utcMs;
            // The recorder's clock runs at a fixed offset from UTC around this record.
            ms = *sentence.utcMs + (recordMs - clock_.utcMs(recordMs));
        } else {
            point.utcMs = clock_.utcMs(ms);
        }
        if (ms < 0 || ms / 1000 > int64_t(UINT32_MAX))
            continue; // a date no recorder clock can hold
        point.sec = uint32_t(ms / 1000);
        point.usec = uint32_t(ms % 1000) * 1000;
        route_.points.push_back(point);
    }
    previousGpsMs_ = recordMs;
}

namespace {

// Loads playlist item `item` of the range selection for export, as the export thread does.
bool loadForExport(Reader& store, int kind, const std::vector<BankEntry>& banks,
                   const std::vector<RecordingDescriptor>& recordings, size_t item) {
    const bool reuse = item > 0;
    if (kind == kBankMedia)
        return store.loadBankForExport(banks[item], reuse) == 0;
    // The catalogue index only labels the records; the recording is found by its name.
    const std::vector<RecordingDescriptor> catalogue = store.recordingCatalogue();
    const auto found = std::find(catalogue.begin(), catalogue.end(), recordings[item]);
    const int index = found == catalogue.end() ? 0 : int(found - catalogue.begin());
    return store.loadRecordingForExport(index, recordings[item], reuse) >= 1;
}

void addEvent(Route& route, const RecorderClock& clock, int64_t entryStart, int64_t rangeStart,
              const QString& label) {
    const int64_t sec = std::max(entryStart, rangeStart);
    route.events.push_back({sec, clock.utcMs(sec * 1000), label});
}

} // namespace

Route collectRoute(Reader& store, int64_t start, int64_t end, const std::function<bool()>& stop) {
    const int kind = store.mediaKind();
    const RecorderClock clock(store);
    RouteCollector collector(kind, clock);
    store.selectRange(kind, start, end);
    const std::vector<BankEntry> banks =
        kind == kBankMedia ? store.bankSelection() : std::vector<BankEntry>{};
    const std::vector<RecordingDescriptor> recordings =
        kind == kBankMedia ? std::vector<RecordingDescriptor>{} : store.recordingSelection();
    const size_t items = kind == kBankMedia ? banks.size() : recordings.size();

    Route& route = collector.route();
    for (const BankEntry& b : banks)
        if (b.eventFlag != 0)
            addEvent(route, clock, b.startTime, start, eventLabel(kEventBank));
    for (const RecordingDescriptor& r : recordings)
        if (r.recordingClass != 0)
            addEvent(route, clock, r.startEpoch(), start,
                     eventLabel(r.parking != 0 ? kEventParking : kEventDriving, &r));

    std::vector<uint8_t> frame(5 * 1024 * 1024);
    for (size_t item = 0; item < items; ++item) {
        if (stop && stop())
            break;
        collector.startUnit();
        if (!loadForExport(store, kind, banks, recordings, item))
            continue;
        RecordHeader header{};
        uint32_t size = 0;
        while ((size = store.readNextExportRecord(frame.data(), frame.size(), &header)) > 0) {
            if (stop && stop())
                break;
            if (int64_t(header.sec) >= start && int64_t(header.sec) <= end)
                collector.add(header, frame.data(), size);
        }
    }
    return std::move(collector.route());
}

} // namespace korvex
