// The event list's entries for the two media kinds, their event codes and labels.
#pragma once

#include "CatalogueTypes.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

namespace korvex {

// Event codes of list items.
enum EventCode : uint32_t {
    kEventNone = 0,
    kEventBank = 1,    // a bank recorded for an event
    kEventDriving = 2, // event recording while driving
    kEventParking = 3, // event recording while parked
    kEventParkingMode = 4,
    kEventForced = 5,
};

// List item of bank media.
struct EventItem {
    EventItem() = default;
    EventItem(uint32_t index, uint32_t block, const QDateTime& start, uint32_t eventCode,
              const BankEntry& entry)
        : index(index), block(block), start(start), eventCode(eventCode), entry(entry) {}

    uint32_t index = 0; // position in the bank catalogue
    uint32_t block = 0; // bank serial
    QDateTime start;    // local time
    uint32_t eventCode = kEventNone;
    BankEntry entry;
};

// List item of per-recording media.
struct VelsorEventItem {
    VelsorEventItem() = default;
    VelsorEventItem(uint32_t index, uint32_t block, const QDateTime& start, uint32_t eventCode,
                    const RecordingDescriptor& descriptor)
        : index(index), block(block), start(start), eventCode(eventCode), descriptor(descriptor) {}

    uint32_t index = 0; // position in the recording catalogue
    uint32_t block = 0; // running block number: recordings close together share one
    QDateTime start;
    uint32_t eventCode = kEventNone;
    RecordingDescriptor descriptor;
};

// Label text of an event code; with a descriptor, event recordings show their flag letters.
QString eventLabel(uint32_t eventCode, const RecordingDescriptor* descriptor = nullptr);

// One item per catalogue entry, in catalogue order. The caller hands them to the event list,
// which owns them from then on.
std::vector<EventItem> makeEventItems(const std::vector<BankEntry>& banks);
std::vector<VelsorEventItem> makeVelsorEventItems(const std::vector<RecordingDescriptor>& list);

// Registers the item pointers that travel through queued signals ("H26xFrameItem*",
// "EventItem*", "VelsorEventItem*"). Call once before the first queued connection.
void registerItemMetaTypes();

} // namespace korvex

Q_DECLARE_METATYPE(korvex::EventItem*)
Q_DECLARE_METATYPE(korvex::VelsorEventItem*)
