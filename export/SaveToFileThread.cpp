#include "SaveToFileThread.h"

#include "AnnexB.h"
#include "AudioJoiner.h"
#include "CardTimeZone.h"
#include "ExportPaths.h"
#include "ExportProgress.h"
#include "ParameterSets.h"
#include "Reader.h"
#include "StreamHeaders.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace korvex {

namespace {

// Bank media carry 16-bit mono PCM at the recorder's 8192 Hz, the rate playback uses too.
constexpr int kBankAudioRate = 8192;
constexpr int kBankAudioChannels = 1;
// Per-recording media: the progress bar stands here once the first recording is loaded.
constexpr int kRecordingLoadStartPercent = 10;
constexpr int kRecordingLoadedPercent = 20;
constexpr int kSettleSliceMs = 50;
// With a burn-in, reading the records takes this much of the bar; decoding, drawing and encoding
// the pictures again take the rest, shared by the channels.
constexpr int kBurnInReadPercent = 20;
// Pictures further apart than this inside a bank or recording mean a stretch is missing; less is
// the recorder's own jitter and the rounding of the catalogue's whole seconds.
constexpr int64_t kGapToleranceMs = 2000;

enum class Slot {
    Unused,     // not chosen for this export
    Waiting,    // chosen; its file opens at its first key frame in the range
    Open,       // writing
    Skipped,    // its file exists and overwrite is off
    OpenFailed, // the file could not be created
    Failed,     // a write failed; what was written is gone
};

QString bankName(const BankEntry& bank) {
    return QStringLiteral("bank %1 (%2, slot %3)")
        .arg(bank.bankSerial)
        .arg(QFileInfo(bank.filePath).fileName())
        .arg(bank.slotNumber);
}

QString recordingName(const RecordingDescriptor& recording) {
    return QFileInfo(recording.path).fileName();
}

QString timeText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// What one bank or recording of the playlist gave: the times of its pictures in the range, so
// that the stretches it should hold but does not can be named.
struct ItemCoverage {
    bool active = false;
    bool loaded = false;
    QString name;
    int64_t fromMs = 0; // the part of the range the catalogue says it holds
    int64_t toMs = 0;
    std::vector<int64_t> pictureMs;
};

struct SaveToFileThread::RunState {
    explicit RunState(const Reader& store) : clock(store) {}

    int kind = kBankMedia;
    RecorderClock clock;
    ItemCoverage coverage;
    std::vector<std::pair<int64_t, int64_t>> itemSpans; // catalogued parts of the range, in ms
    QVector<ExportGap> gaps;
    std::array<QString, kChannelSlots> failure{}; // why a channel failed
    std::vector<BankEntry> banks;
    std::vector<RecordingDescriptor> recordings;
    size_t items = 0;
    size_t item = 0;
    bool itemIsMf2 = false;
    ExportProgress progress;
    int lastPercent = -1;
    std::vector<uint8_t> frame;
    AudioJoiner joiner;
    QList<int> channels; // valid channel numbers in the caller's order, no repeats
    std::array<Slot, kChannelSlots> slot{};
    uint64_t records = 0;
};

SaveToFileThread::SaveToFileThread(Reader& store, QObject* parent)
    : QThread(parent), store_(store) {
    for (int c = 0; c < kChannelSlots; ++c)
        exportChannels_[c] = std::make_unique<ExportChannel>(c);
}

SaveToFileThread::~SaveToFileThread() {
    requestStop();
    wait();
}

void SaveToFileThread::setDateTime(bool on) {
    subtitles_.dateTime = on;
}
void SaveToFileThread::setSpeed(bool on) {
    subtitles_.speed = on;
}
void SaveToFileThread::setLocation(bool on) {
    subtitles_.location = on;
}
void SaveToFileThread::setSaveAudio(bool on) {
    saveAudio_ = on;
}
void SaveToFileThread::setOverwrite(bool on) {
    overwrite_ = on;
}
void SaveToFileThread::setBurnIn(const BurnInOptions& options) {
    burnIn_ = options;
}
void SaveToFileThread::setSettleDelay(int milliseconds) {
    settleDelayMs_ = std::max(0, milliseconds);
}

void SaveToFileThread::startExport(const QString& basePath, int64_t start, int64_t end,
                                   const QList<int>& channels) {
    if (isRunning())
        return;
    basePath_ = basePath;
    start_ = start;
    end_ = end;
    channels_ = channels;
    {
        QMutexLocker lock(&stopMutex_);
        stop_ = false;
    }
    {
        QMutexLocker lock(&reportMutex_);
        report_ = ExportReport{};
    }
    QThread::start();
}

void SaveToFileThread::requestStop() {
    QMutexLocker lock(&stopMutex_);
    stop_ = true;
}

bool SaveToFileThread::isStopRequested() const {
    return stopRequested();
}

bool SaveToFileThread::stopRequested() const {
    QMutexLocker lock(&stopMutex_);
    return stop_;
}

ExportReport SaveToFileThread::report() const {
    QMutexLocker lock(&reportMutex_);
    return report_;
}

void SaveToFileThread::reportProgress(RunState& state, int percent) {
    emitProgress(state,
                 burnIn_.any() && percent < 100 ? percent * kBurnInReadPercent / 100 : percent);
}

void SaveToFileThread::emitProgress(RunState& state, int percent) {
    // One signal per change: a bank holds tens of thousands of records.
    if (percent == state.lastPercent)
        return;
    state.lastPercent = percent;
    emit updateProgress(percent);
}

bool SaveToFileThread::loadItem(RunState& state, size_t item) {
    closeCoverage(state);
    state.item = item;
    state.joiner.reset();
    const bool reuse = item > 0;
    ItemCoverage& coverage = state.coverage;
    coverage = ItemCoverage{};
    coverage.active = true;
    int64_t itemStart = 0;
    int64_t itemEnd = 0;
    if (state.kind == kBankMedia) {
        const BankEntry& bank = state.banks[item];
        coverage.name = bankName(bank);
        itemStart = bank.startTime;
        itemEnd = bank.endTime;
        coverage.loaded = store_.loadBankForExport(bank, reuse) == 0;
    } else {
        const RecordingDescriptor& recording = state.recordings[item];
        coverage.name = recordingName(recording);
        itemStart = recording.startEpoch();
        itemEnd = recording.endEpoch();
        state.itemIsMf2 = recording.mf2 != 0;
        // The catalogue index only labels the records (byte 26); the recording is found by its
        // name.
        const std::vector<RecordingDescriptor> catalogue = store_.recordingCatalogue();
        const auto found = std::find(catalogue.begin(), catalogue.end(), recording);
        const int index = found == catalogue.end() ? 0 : int(found - catalogue.begin());
        coverage.loaded = store_.loadRecordingForExport(index, recording, reuse) >= 1;
    }
    // The range includes the whole second of its end.
    coverage.fromMs = std::max(itemStart, start_) * 1000;
    coverage.toMs = std::min(itemEnd * 1000, (end_ + 1) * 1000);
    return coverage.loaded;
}

void SaveToFileThread::closeCoverage(RunState& state) {
    ItemCoverage& c = state.coverage;
    if (!c.active)
        return;
    c.active = false;
    if (c.toMs <= c.fromMs)
        return;
    state.itemSpans.emplace_back(c.fromMs, c.toMs);
    if (!c.loaded) {
        state.gaps.push_back({c.fromMs, c.toMs, ExportGap::Cause::Unreadable, c.name});
        return;
    }
    std::sort(c.pictureMs.begin(), c.pictureMs.end());
    int64_t covered = c.fromMs;
    for (int64_t at : c.pictureMs) {
        if (at > c.toMs)
            break;
        if (at - covered > kGapToleranceMs)
            state.gaps.push_back({covered, at, ExportGap::Cause::NoPictures, c.name});
        covered = std::max(covered, at);
    }
    if (c.toMs - covered > kGapToleranceMs)
        state.gaps.push_back({covered, c.toMs, ExportGap::Cause::NoPictures, c.name});
}

void SaveToFileThread::addUncatalogued(RunState& state) const {
    std::sort(state.itemSpans.begin(), state.itemSpans.end());
    int64_t covered = start_ * 1000;
    const int64_t rangeEnd = (end_ + 1) * 1000;
    for (const auto& [from, to] : state.itemSpans) {
        if (from - covered > kGapToleranceMs)
            state.gaps.push_back({covered, from, ExportGap::Cause::NotRecorded, QString()});
        covered = std::max(covered, to);
    }
    if (rangeEnd - covered > kGapToleranceMs)
        state.gaps.push_back({covered, rangeEnd, ExportGap::Cause::NotRecorded, QString()});
    std::sort(state.gaps.begin(), state.gaps.end(),
              [](const ExportGap& a, const ExportGap& b) { return a.fromMs < b.fromMs; });
}

void SaveToFileThread::openChannel(RunState& state, ExportChannel& channel, const RecordHeader& h,
                                   const uint8_t* frame, uint32_t size) {
    const int c = channel.channel();
    ChannelFormat format;
    format.frameRate = kFrameRate;
    format.title = QStringLiteral("%1, channel %2").arg(state.coverage.name).arg(c);
    const int64_t firstPictureMs = int64_t(h.sec) * 1000 + h.usec / 1000;
    format.creationTimeUtc = state.clock.utcMs(firstPictureMs) / 1000;
    format.width = static_cast<int>(store_.pictureWidth(c));
    format.height = static_cast<int>(store_.pictureHeight(c));
    if (state.kind == kBankMedia) {
        // Bank video is H.264. Its frames carry no parameter sets of their own when the
        // recorder's fixed stream header of the resolution code applies; the header then is the
        // track's configuration, else the key frame's own.
        format.codecFlag = 0;
        const QSize codeSize = bankResolutionSize(h.resolution, false);
        if (!codeSize.isEmpty()) {
            format.width = codeSize.width();
            format.height = codeSize.height();
        }
        const ByteView header = bankStreamHeader(h.resolution, false);
        if (header.size > 0)
            format.videoConfig.assign(header.data, header.data + header.size);
        else
            format.videoConfig = leadingParameterSets(kCodecH264, frame, size);
        format.aac = false;
        format.sampleRate = kBankAudioRate;
        format.audioChannels = kBankAudioChannels;
    } else {
        // The reader puts the stream's own parameter sets in front of every frame; they, not
        // a fixed set for the picture size, are what the slices were coded with.
        format.codecFlag = 1;
        format.videoConfig = leadingParameterSets(kCodecH265, frame, size);
        if (format.videoConfig.empty()) {
            std::vector<uint8_t> avc = leadingParameterSets(kCodecH264, frame, size);
            if (!avc.empty()) {
                format.codecFlag = 0;
                format.videoConfig = std::move(avc);
            }
        }
        if (format.videoConfig.empty()) {
            format.videoConfig.resize(kHevcParameterSetsSize);
            format.videoConfig.resize(store_.codecConfigForSize(
                format.width, format.height, format.videoConfig.data(), kHevcParameterSetsSize));
        }
        format.aac = true;
        format.sampleRate = store_.audioSampleRate();
        // A recording without sound still gets a well-formed (empty) audio track.
        format.audioChannels = std::max(1, store_.audioChannelCount());
        format.audioConfig.resize(BRIX_AV_MUX_AUDIO_CONFIG_MAX);
        format.audioConfig.resize(static_cast<size_t>(std::max(
            0, store_.codecConfigOfFile(format.audioConfig.data(), format.audioConfig.size()))));
    }
    if (channel.open(format)) {
        state.slot[c] = Slot::Open;
        return;
    }
    qDebug().noquote() << QStringLiteral("can not open file [%1]").arg(channel.videoPath());
    state.slot[c] = Slot::OpenFailed;
    state.failure[c] = channel.error();
}

void SaveToFileThread::handleRecord(RunState& state, const RecordHeader& h, const uint8_t* frame,
                                    uint32_t size) {
    if (int64_t(h.sec) < start_ || int64_t(h.sec) > end_)
        return;
    reportProgress(state, state.progress.percent(state.item, store_.exportPosition(),
                                                 store_.exportRecordCount()));
    switch (h.type) {
    case kRecordVideo: {
        const int c = h.channel;
        if (c >= kChannelSlots || state.slot[c] == Slot::Unused)
            return;
        state.coverage.pictureMs.push_back(int64_t(h.sec) * 1000 + h.usec / 1000);
        if (state.slot[c] == Slot::Waiting) {
            // Each file begins with its channel's first key frame in the range.
            if (h.frameIndex != 0)
                return;
            openChannel(state, *exportChannels_[c], h, frame, size);
        }
        if (state.slot[c] != Slot::Open)
            return;
        if (exportChannels_[c]->write(AVMUXER_BUFFER_VIDEO, h, frame, static_cast<int>(size),
                                      h.frameIndex == 0) < 0)
            noteWriteFailure(state, c);
        return;
    }
    case kRecordAudio: {
        if (!saveAudio_)
            return;
        const uint8_t* data = frame;
        size_t length = size;
        // AAC of MP4 recordings may come as a lone ADTS header followed by the frame's data.
        if (state.kind == kRecordingMedia && !state.itemIsMf2) {
            const AudioJoiner::Result joined = state.joiner.add(frame, size);
            if (joined == AudioJoiner::Result::Pending)
                return;
            if (joined == AudioJoiner::Result::TooLong) {
                qDebug("error!!!");
                return;
            }
            data = state.joiner.frame().data();
            length = state.joiner.frame().size();
        }
        for (int c : state.channels) {
            if (state.slot[c] == Slot::Open &&
                exportChannels_[c]->write(AVMUXER_BUFFER_AUDIO, h, data, static_cast<int>(length),
                                          true) < 0)
                noteWriteFailure(state, c);
        }
        return;
    }
    case kRecordGps:
    case kRecordGSensor:
        // Telemetry describes the vehicle, not one camera: every channel's captions use it.
        for (int c : state.channels) {
            if (state.slot[c] != Slot::Waiting && state.slot[c] != Slot::Open)
                continue;
            if (h.type == kRecordGps)
                exportChannels_[c]->takeGps(frame, size, state.kind == kRecordingMedia);
            else
                exportChannels_[c]->takeGSensor(frame, size);
        }
        return;
    default:
        return; // out-of-order records (type 500) and anything else are not exported
    }
}

void SaveToFileThread::noteWriteFailure(RunState& state, int c) {
    ExportChannel& channel = *exportChannels_[c];
    if (channel.hasOutput()) {
        qDebug("error!!!"); // one record refused; the file goes on
        return;
    }
    // The file cannot be completed (the channel has dropped it): the channel is done.
    qDebug().noquote() << channel.error();
    state.slot[c] = Slot::Failed;
    state.failure[c] = channel.error();
}

void SaveToFileThread::finish(RunState& state) {
    for (int waited = 0; waited < settleDelayMs_ && !stopRequested(); waited += kSettleSliceMs)
        msleep(static_cast<unsigned long>(std::min(kSettleSliceMs, settleDelayMs_ - waited)));
    const bool stopped = stopRequested();

    ExportReport report;
    report.selectedItems = static_cast<int>(state.items);
    report.stopped = stopped;
    if (!stopped) {
        closeCoverage(state);
        addUncatalogued(state);
        report.gaps = state.gaps;
    }
    const int burning = burnIn_.any() ? std::max(1, int(state.channels.size())) : 0;
    int burned = 0;
    for (int c : state.channels) {
        ExportChannel& channel = *exportChannels_[c];
        if (channel.burnsIn()) {
            const int share = (100 - kBurnInReadPercent) / std::max(1, burning);
            const int before = kBurnInReadPercent + burned * share;
            channel.setBurnInHooks(
                [this, &state, before, share](int done, int expected) {
                    emitProgress(state,
                                 std::min(99, before + share * done / std::max(1, expected)));
                },
                [this] { return stopRequested(); });
            ++burned;
        }
        ChannelOutcome outcome;
        outcome.channel = c;
        outcome.videoPath = channel.videoPath();
        outcome.videoFrames = channel.videoFramesWritten();
        outcome.audioFrames = channel.audioFramesWritten();
        switch (state.slot[c]) {
        case Slot::Skipped:
            outcome.state = ChannelOutcome::State::Skipped;
            break;
        case Slot::OpenFailed:
            outcome.state = ChannelOutcome::State::OpenFailed;
            outcome.reason = state.failure[c];
            break;
        case Slot::Failed:
            outcome.state = ChannelOutcome::State::Failed;
            outcome.reason = state.failure[c];
            break;
        case Slot::Waiting:
        case Slot::Unused:
            outcome.state = ChannelOutcome::State::NoKeyFrame;
            break;
        case Slot::Open:
            if (stopped) {
                // A file cut off by a stop is not the range the user asked for; it would pass
                // for a complete copy, so it goes.
                channel.abandon();
                outcome.state = ChannelOutcome::State::Discarded;
                break;
            }
            outcome.burnedIn = channel.burnsIn();
            switch (channel.finish(overwrite_)) {
            case ExportChannel::Finish::Written:
                outcome.state = ChannelOutcome::State::Written;
                outcome.videoFrames = channel.videoFramesWritten();
                if (channel.wroteSubtitles())
                    outcome.subtitlePath = channel.subtitlePath();
                break;
            case ExportChannel::Finish::CaptionsFailed:
                outcome.state = ChannelOutcome::State::Written;
                outcome.reason = channel.error();
                break;
            case ExportChannel::Finish::Exists:
            case ExportChannel::Finish::Failed:
                outcome.state = ChannelOutcome::State::Failed;
                outcome.reason = channel.error();
                // A stop while the pictures were burned in: nothing of the channel is kept.
                if (channel.burnsIn() && stopRequested()) {
                    outcome.state = ChannelOutcome::State::Discarded;
                    outcome.reason.clear();
                    report.stopped = true;
                }
                break;
            }
            break;
        }
        report.channels.push_back(outcome);
    }
    {
        QMutexLocker lock(&reportMutex_);
        report_ = report;
    }
    if (!report.stopped)
        emitProgress(state, 100);
}

void SaveToFileThread::run() {
    qDebug("SaveToFileThread::run...start");
    RunState state(store_);
    state.kind = store_.mediaKind();
    store_.selectRange(state.kind, start_, end_);
    if (state.kind == kBankMedia) {
        state.banks = store_.bankSelection();
        state.items = state.banks.size();
        state.progress = ExportProgress::forBanks(state.items);
    } else {
        state.recordings = store_.recordingSelection();
        state.items = state.recordings.size();
        std::vector<uint32_t> durations;
        for (const RecordingDescriptor& r : state.recordings)
            durations.push_back(r.trailer.durationSec);
        state.progress = ExportProgress::forRecordings(durations, kRecordingLoadedPercent);
    }
    for (int c : channels_) {
        if (c >= 0 && c < kChannelSlots && !state.channels.contains(c))
            state.channels << c;
    }
    if (stopRequested() || state.items == 0) {
        QMutexLocker lock(&reportMutex_);
        report_ = ExportReport{};
        report_.stopped = stopRequested();
        return;
    }

    reportProgress(state, 0);
    state.frame.resize(kFrameBufferSize);
    if (state.kind == kRecordingMedia)
        reportProgress(state, kRecordingLoadStartPercent);
    bool loaded = loadItem(state, 0);
    if (state.kind == kRecordingMedia)
        reportProgress(state, kRecordingLoadedPercent);

    for (int c : state.channels) {
        ExportChannel& channel = *exportChannels_[c];
        channel.begin(channelBaseName(basePath_, c), subtitles_, saveAudio_);
        if (burnIn_.any())
            channel.setBurnIn(burnIn_, state.clock);
        state.slot[c] =
            !overwrite_ && QFile::exists(channel.videoPath()) ? Slot::Skipped : Slot::Waiting;
    }
    qDebug().noquote() << "BK startTime:" << timeText(start_);
    qDebug().noquote() << "BK endTime:" << timeText(end_);

    while (!stopRequested()) {
        RecordHeader header{};
        const uint32_t size =
            loaded ? store_.readNextExportRecord(state.frame.data(), state.frame.size(), &header)
                   : 0;
        if (size > 0) {
            ++state.records;
            handleRecord(state, header, state.frame.data(), size);
            continue;
        }
        const size_t next = state.item + 1;
        if (next >= state.items) {
            qDebug("Play end!!!!!!!");
            break;
        }
        qDebug("New data read!!.....:%d.....start", int(next));
        loaded = loadItem(state, next);
        if (!loaded)
            qDebug("Cannot load playlist item %d for export; going on with the next", int(next));
        qDebug("New data read!!.....:%d......end", int(next));
        qDebug("change playlist item : %d", int(next));
    }
    finish(state);
}

} // namespace korvex
