// Record reading of the store: loading banks and recordings for playback and export, and
// handing out their records one by one.
#include "BackwardList.h"
#include "BankParse.h"
#include "Reader.h"
#include "RecordSeek.h"
#include "StreamHeaders.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace korvex {

namespace {

// The trailer's per-channel picture sizes are kept as a fallback for MF2 tracks whose own sizes
// are implausible.
RecordingSource sourceOf(const RecordingDescriptor& recording, uint16_t owner) {
    RecordingSource source;
    source.path = recording.path;
    source.startSec = recording.startEpoch();
    source.durationSec = recording.trailer.durationSec;
    source.owner = owner;
    for (int c = 0; c < kMaxRecordingChannels; ++c)
        source.trailerPictures[c] = recording.trailer.picture[c];
    return source;
}

const char* failureText(CopyFailure failure) {
    switch (failure) {
    case CopyFailure::TooLarge:
        return "does not fit the frame buffer";
    case CopyFailure::Unreadable:
        return "cannot be read";
    case CopyFailure::Damaged:
        return "is damaged";
    }
    // Reached only for a value outside the enum's three cases.
    return "cannot be handed out";
}

// Hands out the record at `position` of `unit`; nothing (logged, counted when unreadable) when it
// cannot be. Empty records count as nothing when the caller takes 0 bytes for the end.
std::optional<uint32_t> handOut(const LoadedUnit& unit, const RecordHeader& h, bool backward,
                                uint8_t* frame, size_t capacity, bool skipEmpty,
                                std::atomic<size_t>* unreadable) {
    // Starting at TooLarge means a failure that leaves the value unset is logged as too large and
    // is not counted as unreadable.
    CopyFailure failure = CopyFailure::TooLarge;
    const std::optional<uint32_t> written = unit.copyRecord(h, backward, frame, capacity, &failure);
    if (!written) {
        qDebug("Record %llu (%u payload bytes) %s", static_cast<unsigned long long>(h.serial),
               h.payloadLength, failureText(failure));
        // A record too large for the caller's buffer is a matter of the buffer, not of the data,
        // so it is not counted.
        if (unreadable != nullptr && failure != CopyFailure::TooLarge)
            ++*unreadable;
        return std::nullopt;
    }
    // Callers that pass skipEmpty treat a return of 0 as the end, so a 0-byte record would stop
    // their reading early; it is passed over instead.
    if (skipEmpty && *written == 0)
        return std::nullopt;
    return written;
}

// Keeps the records a resumed load starts from: forward, those at or after `target`; backward,
// those at or before it.
void keepFromSerial(std::vector<RecordHeader>& list, uint64_t target, bool backward) {
    // A target of 0 keeps every record. Example: forward with target 50 drops serials 0 to 49;
    // backward with the same target drops 51 and above.
    if (target == 0)
        return;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const RecordHeader& h) {
                                  const uint64_t serial = h.serial;
                                  return backward ? serial > target : serial < target;
                              }),
               list.end());
}

} // namespace

// ---- loading ------------------------------------------------------------------------------

bool Reader::readBankInto(LoadedUnit& unit, const BankEntry& entry, bool reuseBuffer) {
    const uint32_t size = entry.bankSize;
    // A bank too small to reach the first record, or larger than any bank may be, is not read at
    // all.
    if (size < kFirstRecordOffset || size > kMaxBankSize) {
        qDebug("Bank of %u bytes in %s cannot hold records", size,
               entry.filePath.toUtf8().constData());
        return false;
    }
    PayloadFile file;
    if (!file.open(entry.filePath)) {
        qDebug("Cannot open bank file %s", entry.filePath.toUtf8().constData());
        return false;
    }
    // Only the bytes up to the data length hold records; the rest of the bank is never read.
    const size_t wanted = std::min<size_t>(entry.dataLength, size);
    if (!unit.prepareBuffer(wanted, reuseBuffer))
        return false;
    // The bank sits where the catalogue found its header (a bank file slot or its place in an
    // archive). A file cut short leaves fewer bytes, and the parse stops at them.
    const uint64_t there = entry.fileOffset < file.size() ? file.size() - entry.fileOffset : 0;
    const size_t held = static_cast<size_t>(std::min<uint64_t>(wanted, there));
    if (held > 0 && !file.readAt(entry.fileOffset, unit.buffer.get(), held)) {
        qDebug("Cannot read bank at %llu of %s", static_cast<unsigned long long>(entry.fileOffset),
               entry.filePath.toUtf8().constData());
        return false;
    }
    unit.held = held;
    return true;
}

// The play state is cleared under the lock first, so other threads see an empty list while the
// bank is read and parsed without the lock. The results are installed under the lock at the end.
// Returns -1 when the bank cannot be read and 0 otherwise.
int Reader::loadBank(int index, const BankEntry& entry, bool reuseBuffer, bool backward,
                     uint64_t targetSerial) {
    {
        QMutexLocker lock(&mutex_);
        owner_ = static_cast<uint16_t>(index);
        startTime_ = entry.startTime;
        endTime_ = entry.endTime;
        currentBank_ = entry;
        backward_.clear();
        samples_.clear();
        cursor_ = 0;
        unreadable_ = 0;
        play_.clear();
    }
    if (!readBankInto(play_, entry, reuseBuffer))
        return -1;

    BankParseOptions options;
    options.owner = static_cast<uint16_t>(index);
    options.targetSerial = targetSerial;
    options.backward = backward;
    options.unitSeconds = entry.endTime - entry.startTime;
    BankParseResult parsed = parseBank(play_.buffer.get(), play_.held, entry.dataLength, options);
    // Built from the parsed records before locking, so its positions index the list installed with
    // it.
    BackwardOrder order = backward ? buildBackwardList(parsed.records) : BackwardOrder{};

    QMutexLocker lock(&mutex_);
    // A bank whose records stop early ends at the last time the parse reached, not at the
    // catalogue's end time.
    if (parsed.truncatedAtSec)
        endTime_ = *parsed.truncatedAtSec;
    play_.list = std::move(parsed.records);
    samples_ = std::move(parsed.samples);
    backward_ = std::move(order);
    return 0;
}

// The codes are copied under the lock, and the conversion, which reads through the whole file,
// runs without it.
ConvertedRecording Reader::convertRecording(const RecordingDescriptor& recording,
                                            uint16_t owner) const {
    std::array<uint8_t, kMaxRecordingChannels> codes{};
    {
        QMutexLocker lock(&mutex_);
        codes = recordingResolution_;
    }
    const RecordingSource source = sourceOf(recording, owner);
    return recording.mf2 != 0 ? convertMf2Recording(source, codes)
                              : convertMp4Recording(source, codes);
}

// Callers hold mutex_. It moves the records, the converted bytes and the open file into the unit,
// and replaces the reader-wide picture and audio description with what the conversion found.
void Reader::installRecording(LoadedUnit& unit, ConvertedRecording& converted) {
    unit.recording = true;
    unit.list = std::move(converted.records);
    unit.converted = std::move(converted.converted);
    unit.file = std::move(converted.file);
    unit.videoPlace = converted.videoPlace;
    unit.audioPlace = converted.audioPlace;
    unit.adts = converted.adts;
    for (int c = 0; c < kMaxUnitChannels; ++c)
        unit.videoParameterSets[c] = converted.video[c].extradata;

    // What the file says about the media replaces what the catalogue guessed from its trailer.
    recordingResolution_ = converted.resolution;
    // Once a file was read the media has at least one channel to show.
    recordingChannels_ = std::max(1, converted.channelCount);
    // Channels past the converted count keep zero sizes.
    zeroPictureSizes();
    for (int c = 0; c < converted.channelCount; ++c) {
        width_[c] = converted.width[c];
        height_[c] = converted.height[c];
    }
    // A rate of 0 leaves the previous rate and channel count in place.
    if (converted.audioSampleRate > 0) {
        audioSampleRate_ = converted.audioSampleRate;
        audioChannels_ = converted.audioChannels;
    }
    if (!converted.audio.extradata.empty())
        audioConfig_ = converted.audio;
}

// Returns the payload bytes placed. A value of 0 or below is returned as it is and leaves the
// cleared play state. endTime_ holds the start time until the last record's second is known.
int64_t Reader::loadRecording(int index, const RecordingDescriptor& recording, bool /*reuseBuffer*/,
                              bool backward, uint64_t targetSerial) {
    {
        QMutexLocker lock(&mutex_);
        owner_ = static_cast<uint16_t>(index);
        startTime_ = recording.startEpoch();
        endTime_ = startTime_;
        duration_ = recording.trailer.durationSec;
        backward_.clear();
        samples_.clear();
        cursor_ = 0;
        unreadable_ = 0;
        play_.clear();
    }
    ConvertedRecording converted = convertRecording(recording, static_cast<uint16_t>(index));
    if (converted.bytesPlaced < 1)
        return converted.bytesPlaced;
    // The list is trimmed before the backward order is built, so the order's positions index the
    // trimmed list.
    keepFromSerial(converted.records, targetSerial, backward);
    BackwardOrder order = backward ? buildBackwardList(converted.records) : BackwardOrder{};

    QMutexLocker lock(&mutex_);
    installRecording(play_, converted);
    endTime_ = converted.endSec;
    samples_ = std::move(converted.samples);
    backward_ = std::move(order);
    loadedChannels_ = converted.channelCount;
    loadedWidth_ = converted.width;
    loadedHeight_ = converted.height;
    return converted.bytesPlaced;
}

// Only export_ and exportCursor_ are touched, so an export neither moves the play cursor nor
// replaces the play list. No samples are collected, and every record is kept.
int Reader::loadBankForExport(const BankEntry& entry, bool reuseBuffer) {
    {
        QMutexLocker lock(&mutex_);
        exportCursor_ = 0;
        export_.clear();
    }
    if (!readBankInto(export_, entry, reuseBuffer))
        return -1;
    BankParseOptions options;
    options.collectSamples = false;
    options.unitSeconds = entry.endTime - entry.startTime;
    std::vector<RecordHeader> records =
        parseBank(export_.buffer.get(), export_.held, entry.dataLength, options).records;
    QMutexLocker lock(&mutex_);
    export_.list = std::move(records);
    return 0;
}

int64_t Reader::loadRecordingForExport(int index, const RecordingDescriptor& recording,
                                       bool /*reuseBuffer*/) {
    {
        QMutexLocker lock(&mutex_);
        exportCursor_ = 0;
        export_.clear();
    }
    ConvertedRecording converted = convertRecording(recording, static_cast<uint16_t>(index));
    if (converted.bytesPlaced < 1)
        return converted.bytesPlaced;
    QMutexLocker lock(&mutex_);
    installRecording(export_, converted);
    return converted.bytesPlaced;
}

// ---- handing out records ------------------------------------------------------------------

uint32_t Reader::readNextRecord(uint8_t* frame, size_t capacity, RecordHeader* header) {
    // cursor_ moves past a record before it is handed out, so a record that fails is skipped and
    // not retried. The end is kExpEndOfPlayList rather than 0, so empty records come out as 0
    // bytes.
    const std::vector<RecordHeader>& list = play_.list;
    for (size_t i = cursor_; i < list.size(); i = cursor_) {
        cursor_ = i + 1;
        const RecordHeader& h = list[i];
        if (const std::optional<uint32_t> written =
                handOut(play_, h, false, frame, capacity, false, &unreadable_)) {
            if (header != nullptr)
                *header = h;
            return *written;
        }
    }
    return kEndOfPlayList;
}

uint32_t Reader::readPrevRecord(uint8_t* frame, size_t capacity, RecordHeader* header,
                                bool* keyFrame) {
    // Here cursor_ is a position in backward_, which seek sets for the reverse modes. The header
    // is copied under the lock so it stays valid while its payload is copied.
    for (;;) {
        RecordHeader h{};
        {
            QMutexLocker lock(&mutex_);
            const size_t i = cursor_;
            if (i >= backward_.size())
                return 0;
            cursor_ = i + 1;
            h = play_.list[backward_[i]];
        }
        // The unit is only replaced by this thread's own loads: the copy needs no lock.
        if (const std::optional<uint32_t> written =
                handOut(play_, h, true, frame, capacity, true, &unreadable_)) {
            if (header != nullptr)
                *header = h;
            // Any record with frame index 0 is reported as a key frame; converted audio and
            // telemetry records carry 0 as well.
            if (keyFrame != nullptr)
                *keyFrame = h.frameIndex == 0;
            return *written;
        }
    }
}

// Works like readPrevRecord over the export list. Failures are logged but not counted.
uint32_t Reader::readNextExportRecord(uint8_t* frame, size_t capacity, RecordHeader* header) {
    for (;;) {
        RecordHeader h{};
        {
            QMutexLocker lock(&mutex_);
            const size_t i = exportCursor_;
            if (i >= export_.list.size())
                return 0;
            exportCursor_ = i + 1;
            h = export_.list[i];
        }
        if (const std::optional<uint32_t> written =
                handOut(export_, h, false, frame, capacity, true, nullptr)) {
            if (header != nullptr)
                *header = h;
            return *written;
        }
    }
}

uint64_t Reader::largestRecordSize() const {
    QMutexLocker lock(&mutex_);
    uint64_t largest = 0;
    for (const RecordHeader& h : play_.list)
        largest = std::max({largest, play_.recordSize(h, false), play_.recordSize(h, true)});
    return largest;
}

// The forward modes set a play-list index and the reverse modes a position in backward_. Any other
// mode, or a time that matches no record, leaves cursor_ unchanged.
void Reader::seek(int64_t time, int playMode) {
    QMutexLocker lock(&mutex_);
    std::optional<size_t> at;
    if (playMode == kPlayForward || playMode == kPlayFastForward)
        at = seekForwardIndex(play_.list, time);
    else if (playMode == kPlayReverse || playMode == kPlayFastReverse)
        at = seekBackwardIndex(play_.list, backward_, time);
    if (at)
        cursor_ = *at;
}

// ---- codec configuration ------------------------------------------------------------------

int Reader::codecConfigForSize(int width, int height, uint8_t* out, size_t capacity) const {
    // Returns the bytes copied, or 0 when no parameter sets exist for that size or `out` cannot
    // hold them.
    const ByteView sets = hevcParameterSets(width, height);
    if (sets.size == 0 || out == nullptr || capacity < sets.size)
        return 0;
    std::memcpy(out, sets.data, sets.size);
    return static_cast<int>(sets.size);
}

int Reader::codecConfigOfFile(uint8_t* out, size_t capacity) const {
    QMutexLocker lock(&mutex_);
    // Type 1 is the audio type the recording conversion sets.
    if (mediaKind_ != kRecordingMedia || audioConfig_.type != 1)
        return 0;
    const std::vector<uint8_t>& config = audioConfig_.extradata;
    if (config.empty() || out == nullptr || capacity < config.size())
        return 0;
    std::memcpy(out, config.data(), config.size());
    return static_cast<int>(config.size());
}

// ---- accessors ----------------------------------------------------------------------------

std::vector<TelemetrySample> Reader::gsensorSamples() const {
    // Returns a copy, which stays usable while a later load replaces samples_.
    QMutexLocker lock(&mutex_);
    return samples_;
}

int64_t Reader::startTime() const {
    QMutexLocker lock(&mutex_);
    return startTime_;
}

int64_t Reader::endTime() const {
    QMutexLocker lock(&mutex_);
    return endTime_;
}

uint32_t Reader::duration() const {
    QMutexLocker lock(&mutex_);
    return duration_;
}

int Reader::audioSampleRate() const {
    QMutexLocker lock(&mutex_);
    return audioSampleRate_;
}

int Reader::audioChannelCount() const {
    QMutexLocker lock(&mutex_);
    return audioChannels_;
}

uint16_t Reader::ownerIndex() const {
    QMutexLocker lock(&mutex_);
    return owner_;
}

int Reader::loadedChannelCount() const {
    QMutexLocker lock(&mutex_);
    return loadedChannels_;
}

// A channel outside the loaded count gives an empty size.
QSize Reader::loadedPictureSize(int channel) const {
    QMutexLocker lock(&mutex_);
    if (channel < 0 || channel >= loadedChannels_)
        return {};
    return QSize(static_cast<int>(loadedWidth_[channel]), static_cast<int>(loadedHeight_[channel]));
}

size_t Reader::playListSize() const {
    QMutexLocker lock(&mutex_);
    return play_.list.size();
}

size_t Reader::backwardListSize() const {
    QMutexLocker lock(&mutex_);
    return backward_.size();
}

size_t Reader::exportPosition() const {
    return exportCursor_;
}

size_t Reader::exportRecordCount() const {
    QMutexLocker lock(&mutex_);
    return export_.list.size();
}

} // namespace korvex
