#include "EntryRecords.h"

#include "LoadedUnit.h"

#include <algorithm>
#include <memory>

namespace korvex::cli {

namespace {
// Room for the parameter sets the reader puts in front of a video payload.
constexpr size_t kPrefixRoom = 64 * 1024;
} // namespace

void forEachLoadedRecord(
    Reader& reader, bool backward,
    const std::function<void(const RecordHeader&, const uint8_t*, uint32_t)>& visit) {
    // No payload is larger than the unit it was loaded from, so none is passed over for size.
    const size_t capacity =
        (reader.mediaKind() == kBankMedia ? std::max<size_t>(reader.bankSize(), 1)
                                          : kRecordingBufferSize) +
        kPrefixRoom;
    // Left uninitialised: only the pages a payload is copied into are ever touched.
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[capacity]);
    RecordHeader h{};
    if (backward) {
        bool key = false;
        for (uint32_t n; (n = reader.readPrevRecord(frame.get(), capacity, &h, &key)) > 0;)
            visit(h, frame.get(), n);
        return;
    }
    for (uint32_t n;
         (n = reader.readNextRecord(frame.get(), capacity, &h)) != Reader::kEndOfPlayList;)
        visit(h, frame.get(), n);
}

QString recordTypeName(uint16_t type) {
    switch (type) {
    case kRecordVideo:
        return QStringLiteral("video");
    case kRecordAudio:
        return QStringLiteral("audio");
    case kRecordGSensor:
        return QStringLiteral("gsensor");
    case kRecordGps:
        return QStringLiteral("gps");
    case kRecordOutOfOrder:
        return QStringLiteral("out-of-order");
    default:
        return QStringLiteral("0x%1").arg(type, 4, 16, QLatin1Char('0'));
    }
}

} // namespace korvex::cli
