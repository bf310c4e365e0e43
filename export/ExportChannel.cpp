/*
 * Writes one camera channel of an export. begin resets the per-export state; open creates a
 * temporary video file and the Avmuxer output. write adds timed records and collects captions and
 * burn-in stamps, while takeGps and takeGSensor update the telemetry. finish closes the output,
 * optionally burns in text, writes the SAMI captions and commits the files under their final
 * names. Muxer calls run under the store's mutex, and abandon closes any output and discards the
 * temporary file.
 */
#include "ExportChannel.h"

#include "SamiFile.h"
#include "Telemetry.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvex {

namespace {

// Samples a G-sensor record holds are kept for the channel; a long export must not grow this
// without end, and the captions never use them.
constexpr size_t kMaxKeptSamples = 65536;

QString libavErrorText(int code) {
    char text[256] = {};
    Avmuxer_ErrorText(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// The next timestamp of a track: never the same as, or before, the last one.
int64_t strictlyAfter(int64_t at, int64_t& last) {
    // A negative last means no timestamp yet. With last at 1000, an incoming 1000 or 990 becomes
    // 1001, and last moves to it.
    if (last >= 0 && at <= last)
        at = last + 1;
    last = at;
    return at;
}

} // namespace

ExportChannel::ExportChannel(int channel) : channel_(channel) {}

ExportChannel::~ExportChannel() {
    abandon();
}

void ExportChannel::begin(const QString& channelBase, const SubtitleOptions& subtitles,
                          bool saveAudio) {
    // abandon runs first, so an open output and temporary file from an earlier export are not
    // carried into this one.
    abandon();
    base_ = channelBase;
    saveAudio_ = saveAudio;
    clock_.reset();
    lastVideoMs_ = -1;
    lastAudioMs_ = -1;
    captions_.reset(subtitles);
    telemetry_ = CaptionTelemetry{};
    samples_.clear();
    // The NMEA carry is cleared so a partial sentence from an earlier export is not joined to this
    // one's GPS records.
    store_.nmeaCarry().clear();
    videoFrames_ = 0;
    audioFrames_ = 0;
    wroteSubtitles_ = false;
    error_.clear();
    burnIn_ = BurnInOptions{};
    burnInClock_.reset();
    stamps_.clear();
    lastStampSec_ = -1;
}

void ExportChannel::setBurnIn(const BurnInOptions& options, const RecorderClock& clock) {
    burnIn_ = options;
    burnInClock_ = clock;
}

void ExportChannel::setBurnInHooks(std::function<void(int, int)> progress,
                                   std::function<bool()> stop) {
    burnInProgress_ = std::move(progress);
    burnInStop_ = std::move(stop);
}

bool ExportChannel::open(const ChannelFormat& f) {
    // The store's mutex is held around muxer calls here, as in write and closeOutput.
    QMutexLocker lock(&store_.mutex());
    output_.reset();
    error_.clear();
    // Configurations larger than the track's fixed buffers are refused before anything is created
    // on disk.
    if (f.videoConfig.size() > size_t(BRIX_AV_MUX_VIDEO_CONFIG_MAX)) {
        error_ = QStringLiteral("the first key frame carries %1 bytes of parameter sets, more "
                                "than the %2 bytes a video track holds")
                     .arg(f.videoConfig.size())
                     .arg(BRIX_AV_MUX_VIDEO_CONFIG_MAX);
        return false;
    }
    if (f.audioConfig.size() > size_t(BRIX_AV_MUX_AUDIO_CONFIG_MAX)) {
        error_ = QStringLiteral("the audio configuration of %1 bytes is larger than the %2 bytes "
                                "an audio track holds")
                     .arg(f.audioConfig.size())
                     .arg(BRIX_AV_MUX_AUDIO_CONFIG_MAX);
        return false;
    }
    if (!videoFile_.create(videoPath())) {
        error_ = videoFile_.error();
        return false;
    }
    // The muxer writes under the temporary name; the final name is given only by the commit in
    // finish.
    const QByteArray path = QFile::encodeName(videoFile_.temporaryBase());
    const QByteArray title = f.title.toUtf8();
    AvmuxerFileInfo info{title.constData(), f.creationTimeUtc};
    // When sound is not saved, 0 audio channels are passed.
    output_.reset(Avmuxer_Open(nullptr, path.constData(), channel_, f.width, f.height, f.codecFlag,
                               f.frameRate, f.videoConfig.data(),
                               static_cast<int>(f.videoConfig.size()), f.aac ? 1 : 0,
                               saveAudio_ ? f.audioChannels : 0, f.sampleRate, f.audioConfig.data(),
                               static_cast<int>(f.audioConfig.size()), &info));
    if (output_ == nullptr) {
        videoFile_.discard();
        error_ =
            QStringLiteral("cannot create %1 (the video's format was refused)").arg(videoPath());
        return false;
    }
    return true;
}

int ExportChannel::write(int type, const RecordHeader& h, const uint8_t* data, int size,
                         bool keyFrame) {
    if (!output_)
        return -1;
    // Record time in milliseconds: sec 100 with usec 250000 gives 100250.
    const int64_t recordMs = int64_t(h.sec) * 1000 + h.usec / 1000;
    int result = -1;
    int writeError = 0;
    int64_t at = 0;
    {
        QMutexLocker lock(&store_.mutex());
        // The clock maps record time to file time, and strictlyAfter keeps video and audio
        // timestamps rising, each track on its own.
        at = clock_.advance(recordMs);
        at = strictlyAfter(at, type == AVMUXER_BUFFER_VIDEO ? lastVideoMs_ : lastAudioMs_);
        result = Avmuxer_Write(nullptr, output_.get(), type,
                               type == AVMUXER_BUFFER_VIDEO ? h.channel : channel_, at, 0, data,
                               size, keyFrame ? 1 : 0);
        // The write error is read under the same lock as the write.
        writeError = Avmuxer_WriteError(output_.get());
    }
    if (writeError != 0) {
        // The file cannot be whole any more (a full disk, a size limit): stop writing it.
        error_ = QStringLiteral("cannot write %1: %2").arg(videoPath(), libavErrorText(writeError));
        abandon();
        return -1;
    }
    // A negative result without a write error goes back to the caller with no counters, captions
    // or stamps changed.
    if (result < 0)
        return result;
    if (type == AVMUXER_BUFFER_VIDEO) {
        ++videoFrames_;
        captions_.addVideoFrame(h.sec, telemetry_);
        // One stamp per record second: the first video frame of each new second adds a stamp at
        // its file time. Its text uses that second's UTC time and the latest telemetry. Frames at
        // seconds 10, 10 and 11 give two stamps.
        if (burnIn_.any() && burnInClock_ && int64_t(h.sec) != lastStampSec_) {
            lastStampSec_ = h.sec;
            stamps_.push_back(
                {at, overlayText(burnInClock_->utcMs(int64_t(h.sec) * 1000), telemetry_, burnIn_)});
        }
    } else {
        ++audioFrames_;
    }
    return result;
}

void ExportChannel::takeGps(const uint8_t* payload, size_t size, bool storedFix) {
    GpsFix fix{};
    if (storedFix) {
        if (size < sizeof fix)
            return;
        std::memcpy(&fix, payload, sizeof fix);
        // A stored fix is copied into a GpsFix and normalised in place.
        normaliseStoredFix(reinterpret_cast<uint8_t*>(&fix), sizeof fix);
    } else {
        // The newest valid sentence the record completes: earlier ones are already past.
        for (const NmeaFix& sentence :
             takeGprmcFixes(store_.nmeaCarry(), reinterpret_cast<const char*>(payload), size))
            if (sentence.fix.status == 'A')
                fix = sentence.fix;
    }
    // Only a valid fix moves the captions: a sentence still waiting for its second half, or a
    // receiver without a fix, says nothing about where the vehicle is.
    if (fix.status != 'A')
        return;
    telemetry_.latitude = fix.latitude;
    telemetry_.longitude = fix.longitude;
    telemetry_.speedKmh = fix.speedKmh;
}

void ExportChannel::takeGSensor(const uint8_t* payload, size_t size) {
    // Only whole samples are taken; a partial sample at the end is ignored.
    for (size_t at = 0; at + sizeof(TelemetrySample) <= size; at += sizeof(TelemetrySample)) {
        // When the buffer is full, the older half is dropped in one erase, so the cost comes once
        // per 32768 samples rather than with every sample.
        if (samples_.size() >= kMaxKeptSamples)
            samples_.erase(samples_.begin(), samples_.begin() + kMaxKeptSamples / 2);
        TelemetrySample sample;
        std::memcpy(&sample, payload + at, sizeof sample);
        samples_.push_back(sample);
    }
}

int ExportChannel::closeOutput() {
    QMutexLocker lock(&store_.mutex());
    // release hands the output to Avmuxer_Close, so output_ is null afterwards whatever the
    // result.
    const int error = Avmuxer_Close(nullptr, output_.release());
    return error;
}

ExportChannel::Finish ExportChannel::finish(bool replace) {
    // Nothing is open: either open never succeeded or the output was already abandoned.
    if (!output_ && !videoFile_.isOpen())
        return Finish::Failed;
    if (const int code = closeOutput()) {
        error_ = QStringLiteral("cannot write %1: %2").arg(videoPath(), libavErrorText(code));
        videoFile_.discard();
        return Finish::Failed;
    }
    // Burn-in works on the closed plain file before the captions are written; if it fails, the
    // temporary video is discarded.
    if (burnIn_.any() && !burnInto()) {
        videoFile_.discard();
        return Finish::Failed;
    }
    // Both files are complete on the disk before either takes its final name.
    OutputFile captionFile;
    const bool wantCaptions = captions_.options().any();
    if (wantCaptions && (!captionFile.create(subtitlePath()) ||
                         !captionFile.writeAll(samiFileText(captions_.lines())))) {
        error_ = captionFile.error();
        captionFile.discard();
        videoFile_.discard();
        return Finish::Failed;
    }
    // The video is committed first. Exists means a file appeared under the final name; that file
    // is left untouched and the temporary one is discarded.
    switch (videoFile_.commit(replace)) {
    case OutputFile::Commit::Done:
        break;
    case OutputFile::Commit::Exists:
        error_ = QStringLiteral("%1 appeared while the export ran; it was left as it is")
                     .arg(videoPath());
        videoFile_.discard();
        return Finish::Exists;
    case OutputFile::Commit::Failed:
        error_ = videoFile_.error();
        videoFile_.discard();
        return Finish::Failed;
    }
    if (!wantCaptions)
        return Finish::Written;
    // A caption failure after the video is in place gets its own result, because the video stays
    // written.
    if (captionFile.commit(replace) != OutputFile::Commit::Done) {
        error_ = captionFile.error();
        return Finish::CaptionsFailed;
    }
    wroteSubtitles_ = true;
    return Finish::Written;
}

bool ExportChannel::burnInto() {
    OutputFile burned;
    // The burned output gets its own temporary file for the same final name; only its temporary
    // path is used, and it is not committed here.
    if (!burned.create(videoPath())) {
        error_ = burned.error();
        return false;
    }
    BurnInHooks hooks;
    hooks.expectedPictures = videoFrames_;
    hooks.progress = burnInProgress_;
    hooks.stop = burnInStop_;
    const BurnInOutcome outcome =
        burnInFile(videoFile_.temporaryPath(), burned.temporaryPath(), stamps_, burnIn_, hooks);
    if (outcome.result != BurnInResult::Done) {
        error_ = QStringLiteral("%1: %2").arg(videoPath(), burnInResultText(outcome));
        return false;
    }
    // The burned file takes the place of the plain one, under the name that is committed.
    const QByteArray from = QFile::encodeName(burned.temporaryPath());
    const QByteArray to = QFile::encodeName(videoFile_.temporaryPath());
    // After the rename, videoFile_'s temporary file holds the burned video, so finish commits it
    // under the video name.
    if (std::rename(from.constData(), to.constData()) != 0) {
        error_ = QStringLiteral("cannot write %1: %2")
                     .arg(videoPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The frame count now reflects the pictures the burn-in actually wrote.
    videoFrames_ = outcome.pictures;
    return true;
}

void ExportChannel::abandon() {
    if (output_)
        closeOutput();
    videoFile_.discard();
}

QString ExportChannel::videoPath() const {
    return base_ + QStringLiteral(".mkv");
}

QString ExportChannel::subtitlePath() const {
    return base_ + QStringLiteral(".smi");
}

} // namespace korvex
