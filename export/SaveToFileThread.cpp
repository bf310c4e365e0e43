#include "SaveToFileThread.h"

#include "AnnexB.h"
#include "AudioJoiner.h"
#include "ExportPaths.h"
#include "ExportProgress.h"
#include "ParameterSets.h"
#include "Reader.h"
#include "StreamHeaders.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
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

enum class Slot {
    Unused,     // not chosen for this export
    Waiting,    // chosen; its file opens at its first key frame in the range
    Open,       // writing
    Skipped,    // its file exists and overwrite is off
    OpenFailed, // the muxer refused the file
};

QString timeText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

struct SaveToFileThread::RunState {
    int kind = kBankMedia;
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
    // One signal per change: a bank holds tens of thousands of records.
    if (percent == state.lastPercent)
        return;
    state.lastPercent = percent;
    emit updateProgress(percent);
}

bool SaveToFileThread::loadItem(RunState& state, size_t item) {
    state.item = item;
    state.joiner.reset();
    const bool reuse = item > 0;
    if (state.kind == kBankMedia)
        return store_.loadBankForExport(state.banks[item], reuse) == 0;
    const RecordingDescriptor& recording = state.recordings[item];
    state.itemIsMf2 = recording.mf2 != 0;
    // The catalogue index only labels the records (byte 26); the recording is found by its name.
    const std::vector<RecordingDescriptor> catalogue = store_.recordingCatalogue();
    const auto found = std::find(catalogue.begin(), catalogue.end(), recording);
    const int index = found == catalogue.end() ? 0 : int(found - catalogue.begin());
    return store_.loadRecordingForExport(index, recording, reuse) >= 1;
}

void SaveToFileThread::openChannel(RunState& state, ExportChannel& channel, const RecordHeader& h,
                                   const uint8_t* frame, uint32_t size) {
    const int c = channel.channel();
    ChannelFormat format;
    format.frameRate = kFrameRate;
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
        if (c >= kChannelSlots)
            return;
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
            qDebug("error!!!");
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
                qDebug("error!!!");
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

void SaveToFileThread::finish(RunState& state) {
    for (int waited = 0; waited < settleDelayMs_ && !stopRequested(); waited += kSettleSliceMs)
        msleep(static_cast<unsigned long>(std::min(kSettleSliceMs, settleDelayMs_ - waited)));
    const bool stopped = stopRequested();

    ExportReport report;
    report.selectedItems = static_cast<int>(state.items);
    report.stopped = stopped;
    for (int c : state.channels) {
        ExportChannel& channel = *exportChannels_[c];
        ChannelOutcome outcome;
        outcome.channel = c;
        outcome.videoPath = channel.videoPath();
        switch (state.slot[c]) {
        case Slot::Skipped:
            outcome.state = ChannelOutcome::State::Skipped;
            break;
        case Slot::OpenFailed:
            outcome.state = ChannelOutcome::State::OpenFailed;
            break;
        case Slot::Waiting:
        case Slot::Unused:
            outcome.state = ChannelOutcome::State::NoKeyFrame;
            break;
        case Slot::Open:
            channel.close();
            outcome.videoFrames = channel.videoFramesWritten();
            outcome.audioFrames = channel.audioFramesWritten();
            if (stopped) {
                // A file cut off by a stop is not the range the user asked for; it would pass
                // for a complete copy, so it goes.
                QFile::remove(channel.videoPath());
                outcome.state = ChannelOutcome::State::Discarded;
            } else {
                outcome.state = ChannelOutcome::State::Written;
                if (channel.writeSubtitles())
                    outcome.subtitlePath = channel.subtitlePath();
            }
            break;
        }
        report.channels.push_back(outcome);
    }
    {
        QMutexLocker lock(&reportMutex_);
        report_ = report;
    }
    if (!stopped)
        reportProgress(state, 100);
}

void SaveToFileThread::run() {
    qDebug("SaveToFileThread::run...start");
    RunState state;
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
