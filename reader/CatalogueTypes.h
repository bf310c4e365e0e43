// The catalogue records of the two media kinds: a bank of bank media and a recording file of
// per-recording media. Both are plain values, copied into list items and export selections.
#pragma once

#include "RecordFormat.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace korvex {

enum MediaKind : int32_t {
    kBankMedia = 1,      // bank files with an index (H.264, raw PCM)
    kRecordingMedia = 2, // one .mp4 / .mf2 file per recording (H.265, AAC)
};

// What is wrong with a bank or recording that is listed all the same, so the user sees it and
// can play what there is.
enum class EntryDamage : uint8_t {
    None,
    CutShort,        // its file ends inside it (or its trailer is gone): what is there is read
    ImpossibleTimes, // it ends before it starts, or is dated before 1971 (a clock never set)
};

// Times before this (1971-01-01 UTC) come from a recorder whose clock was never set.
constexpr int64_t kEarliestPlausibleTime = 31536000;

// One catalogued bank (also the entry of a smart-backup archive).
struct BankEntry {
    QString filePath;        // bank file (or archive) holding the bank
    int64_t startTime = 0;   // seconds since 1970, UTC
    int64_t endTime = 0;     // seconds since 1970, UTC
    uint32_t bankSerial = 0; // orders the banks of the media
    uint8_t channelInfo = 0;
    uint8_t eventFlag = 0; // non-zero: event recording
    uint16_t slotNumber = 0;
    uint32_t dataLength = 0; // bytes of the bank that hold records
    uint32_t bankSize = 0;
    // Byte offset of the bank inside its file. Kept 64-bit: an archive of fifty large banks
    // runs past 4 GiB.
    uint64_t fileOffset = 0;
    EntryDamage damage = EntryDamage::None;
};

// Recording classes of flag letter 0.
enum RecordingClass : uint32_t {
    kClassNormal = 0,
    kClassEvent = 1,
    kClassManual = 2,
    kClassForced = 3
};

// One recording file of per-recording media: the file-name fields and the trailer.
struct RecordingDescriptor {
    QString path;
    uint32_t sourceKind = 2;
    uint32_t mf2 = 0;
    uint32_t sequence = 0;
    uint32_t recordingClass = 0;
    uint32_t parking = 0;
    uint32_t firstP = 0;
    uint32_t secondP = 0;
    uint32_t impact = 0;
    uint32_t suddenStop = 0;
    uint32_t suddenAcceleration = 0;
    uint32_t sharpTurn = 0;
    uint32_t emergency = 0;
    uint32_t overspeed = 0;
    uint32_t externalSignal = 0;
    QDateTime start; // local time of the file name
    FileTrailer trailer{};
    // CutShort: no trailer could be read (the file was cut short): channel count and duration
    // are unknown until the file itself is loaded.
    EntryDamage damage = EntryDamage::None;

    int64_t startEpoch() const { return start.toSecsSinceEpoch(); }
    int64_t endEpoch() const { return startEpoch() + trailer.durationSec; }
    // Channel count clamped to what the trailer can describe.
    int channelCount() const {
        return trailer.channelCount < 0                     ? 0
               : trailer.channelCount > kTrailerMaxChannels ? kTrailerMaxChannels
                                                            : trailer.channelCount;
    }

    // Path and trailer are not compared: two descriptors are the same recording when the
    // name fields and the start agree.
    bool operator==(const RecordingDescriptor& o) const {
        return sourceKind == o.sourceKind && mf2 == o.mf2 && sequence == o.sequence &&
               recordingClass == o.recordingClass && parking == o.parking && firstP == o.firstP &&
               secondP == o.secondP && impact == o.impact && suddenStop == o.suddenStop &&
               suddenAcceleration == o.suddenAcceleration && sharpTurn == o.sharpTurn &&
               emergency == o.emergency && overspeed == o.overspeed &&
               externalSignal == o.externalSignal && start == o.start;
    }
    bool operator!=(const RecordingDescriptor& o) const { return !(*this == o); }
};

} // namespace korvex
