// Record reading of the store: loading banks and recordings for playback and export, and
// handing out their records one by one.
#include "BackwardList.h"
#include "BankParse.h"
#include "Reader.h"
#include "RecordSeek.h"
#include "StreamHeaders.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace korvex {

namespace {

RecordingSource sourceOf(const RecordingDescriptor& recording, uint16_t owner) {
    RecordingSource source;
    source.path = recording.path;
    source.startSec = recording.startEpoch();
    source.durationSec = recording.trailer.durationSec;
    source.owner = owner;
    return source;
}

// Hands out the record at the cursor and advances it; nothing at the end of the list. Records
// that do not fit the frame buffer are passed over with a log line; so are empty ones when the
// caller takes 0 bytes for the end of the list.
std::optional<uint32_t> takeNext(const LoadedUnit& unit, const std::vector<RecordHeader>& list,
                                 std::atomic<size_t>& cursor, bool backward, uint8_t* frame,
                                 size_t capacity, RecordHeader* header, bool skipEmpty) {
    for (size_t i = cursor; i < list.size(); i = cursor) {
        cursor = i + 1;
        const RecordHeader& h = list[i];
        const std::optional<uint32_t> written = unit.copyRecord(h, backward, frame, capacity);
        if (!written) {
            qDebug("Record %llu (%u payload bytes) does not fit the %zu-byte frame buffer",
                   static_cast<unsigned long long>(h.serial), h.payloadLength, capacity);
            continue;
        }
        if (skipEmpty && *written == 0)
            continue;
        if (header != nullptr)
            *header = h;
        return written;
    }
    return std::nullopt;
}

} // namespace

// ---- loading ------------------------------------------------------------------------------

bool Reader::readBankInto(LoadedUnit& unit, const BankEntry& entry, bool reuseBuffer) {
    unit.clear();
    const uint32_t size = entry.bankSize;
    if (size < kFirstRecordOffset || size > kMaxBankSize) {
        qDebug("Bank of %u bytes in %s cannot hold records", size,
               entry.filePath.toUtf8().constData());
        return false;
    }
    QFile file(entry.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Cannot open bank file %s", entry.filePath.toUtf8().constData());
        return false;
    }
    if (!unit.prepareBuffer(size, reuseBuffer))
        return false;
    // The bank sits where the catalogue found its header (a bank file slot or its place in an
    // archive). A file cut short leaves fewer bytes, and the parse stops at them.
    if (entry.fileOffset > static_cast<uint64_t>(file.size()) ||
        !file.seek(static_cast<qint64>(entry.fileOffset)))
        return true;
    const qint64 got = file.read(reinterpret_cast<char*>(unit.buffer.get()), size);
    unit.held = got > 0 ? static_cast<size_t>(got) : 0;
    return true;
}

int Reader::loadBank(int index, const BankEntry& entry, bool reuseBuffer, bool backward,
                     uint64_t targetSerial) {
    QMutexLocker lock(&mutex_);
    owner_ = static_cast<uint16_t>(index);
    startTime_ = entry.startTime;
    endTime_ = entry.endTime;
    currentBank_ = entry;
    backward_.clear();
    samples_.clear();
    cursor_ = 0;
    if (!readBankInto(play_, entry, reuseBuffer))
        return -1;

    BankParseOptions options;
    options.owner = owner_;
    options.targetSerial = targetSerial;
    options.backward = backward;
    options.unitSeconds = entry.endTime - entry.startTime;
    BankParseResult parsed = parseBank(play_.buffer.get(), play_.held, entry.dataLength, options);
    if (parsed.truncatedAtSec)
        endTime_ = *parsed.truncatedAtSec;
    play_.list = std::move(parsed.records);
    samples_ = std::move(parsed.samples);
    if (backward)
        backward_ = buildBackwardList(play_.list);
    return 0;
}

int64_t Reader::convertRecordingInto(LoadedUnit& unit, const RecordingDescriptor& recording,
                                     uint16_t owner, bool reuseBuffer,
                                     ConvertedRecording& converted) {
    unit.clear();
    if (!unit.prepareBuffer(kRecordingBufferSize, reuseBuffer))
        return -1;
    const RecordingSource source = sourceOf(recording, owner);
    converted =
        recording.mf2 != 0
            ? convertMf2Recording(source, unit.buffer.get(), unit.capacity, recordingResolution_)
            : convertMp4Recording(source, unit.buffer.get(), unit.capacity, recordingResolution_);
    if (converted.bytesPlaced < 1)
        return converted.bytesPlaced;
    unit.held = static_cast<size_t>(converted.bytesPlaced);
    unit.list = std::move(converted.records);
    unit.recording = true;
    for (int c = 0; c < kMaxUnitChannels; ++c)
        unit.videoParameterSets[c] = converted.video[c].extradata;

    // What the file says about the media replaces what the catalogue guessed from its trailer.
    recordingResolution_ = converted.resolution;
    // Once a file was read the media has at least one channel to show.
    recordingChannels_ = std::max(1, converted.channelCount);
    zeroPictureSizes();
    for (int c = 0; c < converted.channelCount; ++c) {
        width_[c] = converted.width[c];
        height_[c] = converted.height[c];
    }
    if (converted.audioSampleRate > 0) {
        audioSampleRate_ = converted.audioSampleRate;
        audioChannels_ = converted.audioChannels;
    }
    if (!converted.audio.extradata.empty())
        audioConfig_ = converted.audio;
    return converted.bytesPlaced;
}

int64_t Reader::loadRecording(int index, const RecordingDescriptor& recording, bool reuseBuffer,
                              bool /*backward*/, uint64_t /*targetSerial*/) {
    QMutexLocker lock(&mutex_);
    owner_ = static_cast<uint16_t>(index);
    startTime_ = recording.startEpoch();
    endTime_ = startTime_;
    duration_ = recording.trailer.durationSec;
    backward_.clear();
    samples_.clear();
    cursor_ = 0;
    ConvertedRecording converted;
    const int64_t placed = convertRecordingInto(play_, recording, owner_, reuseBuffer, converted);
    if (placed < 1)
        return placed;
    endTime_ = converted.endSec;
    samples_ = std::move(converted.samples);
    loadedChannels_ = converted.channelCount;
    loadedWidth_ = converted.width;
    loadedHeight_ = converted.height;
    return placed;
}

int Reader::loadBankForExport(const BankEntry& entry, bool reuseBuffer) {
    QMutexLocker lock(&mutex_);
    exportCursor_ = 0;
    if (!readBankInto(export_, entry, reuseBuffer))
        return -1;
    BankParseOptions options;
    options.collectSamples = false;
    options.unitSeconds = entry.endTime - entry.startTime;
    export_.list = parseBank(export_.buffer.get(), export_.held, entry.dataLength, options).records;
    return 0;
}

int64_t Reader::loadRecordingForExport(int index, const RecordingDescriptor& recording,
                                       bool reuseBuffer) {
    QMutexLocker lock(&mutex_);
    exportCursor_ = 0;
    ConvertedRecording converted;
    return convertRecordingInto(export_, recording, static_cast<uint16_t>(index), reuseBuffer,
                                converted);
}

// ---- handing out records ------------------------------------------------------------------

uint32_t Reader::readNextRecord(uint8_t* frame, size_t capacity, RecordHeader* header) {
    const std::optional<uint32_t> written =
        takeNext(play_, play_.list, cursor_, false, frame, capacity, header, false);
    return written ? *written : kEndOfPlayList;
}

uint32_t Reader::readPrevRecord(uint8_t* frame, size_t capacity, RecordHeader* header,
                                bool* keyFrame) {
    QMutexLocker lock(&mutex_);
    RecordHeader h{};
    const std::optional<uint32_t> written =
        takeNext(play_, backward_, cursor_, true, frame, capacity, &h, true);
    if (!written)
        return 0;
    if (header != nullptr)
        *header = h;
    if (keyFrame != nullptr)
        *keyFrame = h.frameIndex == 0;
    return *written;
}

uint32_t Reader::readNextExportRecord(uint8_t* frame, size_t capacity, RecordHeader* header) {
    QMutexLocker lock(&mutex_);
    return takeNext(export_, export_.list, exportCursor_, false, frame, capacity, header, true)
        .value_or(0);
}

void Reader::seek(int64_t time, int playMode) {
    QMutexLocker lock(&mutex_);
    std::optional<size_t> at;
    if (playMode == kPlayForward || playMode == kPlayFastForward)
        at = seekForwardIndex(play_.list, time);
    else if (playMode == kPlayReverse || playMode == kPlayFastReverse)
        at = seekBackwardIndex(backward_, time);
    if (at)
        cursor_ = *at;
}

// ---- codec configuration ------------------------------------------------------------------

int Reader::codecConfigForSize(int width, int height, uint8_t* out, size_t capacity) const {
    const ByteView sets = hevcParameterSets(width, height);
    if (sets.size == 0 || out == nullptr || capacity < sets.size)
        return 0;
    std::memcpy(out, sets.data, sets.size);
    return static_cast<int>(sets.size);
}

int Reader::codecConfigOfFile(uint8_t* out, size_t capacity) const {
    QMutexLocker lock(&mutex_);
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
