/*
 * Reads the loaded entry record by record into one reused buffer and hands each record to a
 * callback, forward until the reader reports the end of the play list or backward until a read
 * returns 0. It also turns record type codes into short names for printing.
 */
#include "EntryRecords.h"

#include <algorithm>
#include <vector>

namespace korvex::cli {

void forEachLoadedRecord(
    Reader& reader, bool backward,
    const std::function<void(const RecordHeader&, const uint8_t*, uint32_t)>& visit) {
    // As large as the largest record of the entry, so that none is passed over for size.
    std::vector<uint8_t> frame(std::max<uint64_t>(reader.largestRecordSize(), 1));
    RecordHeader h{};
    for (;;) {
        uint32_t n = 0;
        if (backward) {
            bool key = false;
            // The two directions signal their end differently: a backward read returns 0, while a
            // forward read returns kEndOfPlayList, so a forward record of size 0 still reaches
            // visit.
            if ((n = reader.readPrevRecord(frame.data(), frame.size(), &h, &key)) == 0)
                return;
        } else if ((n = reader.readNextRecord(frame.data(), frame.size(), &h)) ==
                   Reader::kEndOfPlayList) {
            return;
        }
        visit(h, frame.data(), n);
    }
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
        // Unknown types print as four zero-padded hex digits, for example 31 becomes 0x001f.
        return QStringLiteral("0x%1").arg(type, 4, 16, QLatin1Char('0'));
    }
}

} // namespace korvex::cli
