/*
 * Paces decoded pictures out of the decode thread and onto the screen. The control methods set the
 * mode, pause and stop flags under mutex_, and run() reads them on each pass. Each pass asks every
 * channel's next picture whether PresentationClock finds it due, hands a due picture on through
 * the decodedFrame signal, feeds audio and takes GPS and G-sensor records from the read thread's
 * queues up to the shown time. The key-frame, first-frame and GPS values are kept under snapshot_
 * for other threads to read.
 */
#include "RenderThread.h"

#include "CatalogueTypes.h"
#include "DecodeThread.h"
#include "EventItems.h"
#include "ReadThread.h"
#include "Reader.h"

#include <QDebug>
#include <QMetaMethod>

#include <cstring>

namespace korvex::player {

namespace {
// The forward pass skips a channel with fewer decoded frames than this and sleeps 1 ms, so the
// decoder stays ahead.
constexpr int kMinQueuedForward = 4; // a picture goes once three more are decoded behind it
// Each forward picture calls audio_.feed this many times with the same header.
constexpr int kFeedsPerPicture = 16;
// The fast modes run the clock at this factor and ignore speed_.
constexpr float kFastFactor = 3.0f;
} // namespace

// The clock's lambda reads monotonic_, which starts in the body; the clock only calls it later,
// from run(). With no read thread, store_ and the audio queue are null.
RenderThread::RenderThread(DecodeThread* decoder, QObject* parent)
    : QThread(parent), decoder_(decoder), reader_(decoder->readThread()),
      store_(reader_ != nullptr ? reader_->store() : nullptr),
      audio_(reader_ != nullptr ? &reader_->audioQueue() : nullptr),
      clock_([this] { return monotonic_.elapsed(); }) {
    monotonic_.start();
    registerItemMetaTypes();
}

RenderThread::~RenderThread() {
    stop();
}

void RenderThread::setMediaKind(int kind) {
    QMutexLocker lock(&mutex_);
    mediaKind_ = kind;
}

void RenderThread::setChannelCount(int count) {
    // Clamped so the passes never ask the decoder for a channel past the video slots.
    channelCount_ = std::min(count, kVideoSlots);
}

// Caller holds mutex_.
void RenderThread::enterModeLocked(int mode, bool paused, bool reverse) {
    pause_ = paused;
    mode_ = mode;
    decoder_->setRenderPlayMode(mode);
    decoder_->setReverse(reverse);
}

// Caller holds mutex_.
void RenderThread::startIfIdleLocked() {
    // stop_ is cleared only when starting, so a stopped thread can be started again without ending
    // at once.
    if (!isRunning()) {
        stop_ = false;
        start(QThread::InheritPriority);
    }
}

void RenderThread::play() {
    QMutexLocker lock(&mutex_);
    // Only forward play and the fast modes request a resync here; playBack() leaves the clock's
    // anchor as it is.
    resyncRequest_ = true;
    enterModeLocked(kModeForward, false, false);
    startIfIdleLocked();
}

void RenderThread::playBack() {
    QMutexLocker lock(&mutex_);
    enterModeLocked(kModeReverse, false, true);
    startIfIdleLocked();
}

void RenderThread::stepForward() {
    QMutexLocker lock(&mutex_);
    // Step modes set pause_, so run() handles them in its paused branch: one stepOnce() per call.
    enterModeLocked(kModeStepForward, true, false);
}

void RenderThread::stepBackward() {
    QMutexLocker lock(&mutex_);
    enterModeLocked(kModeStepBackward, true, true);
}

void RenderThread::fastForward() {
    QMutexLocker lock(&mutex_);
    // Repeated calls return early, so the clock is not re-anchored each time.
    if (mode_ == kModeFastForward)
        return;
    resyncRequest_ = true;
    enterModeLocked(kModeFastForward, false, false);
}

void RenderThread::fastBackward() {
    QMutexLocker lock(&mutex_);
    if (mode_ == kModeFastReverse)
        return;
    resyncRequest_ = true;
    enterModeLocked(kModeFastReverse, false, true);
}

// Unlike enterModeLocked, this leaves the decoder's reverse flag as it is.
void RenderThread::setMode(int mode) {
    QMutexLocker lock(&mutex_);
    pause_ = false;
    if (mode == kModeFastForward) {
        resyncRequest_ = true;
        audio_.resumeAudio();
    }
    mode_ = mode;
    decoder_->setRenderPlayMode(mode);
}

void RenderThread::pause() {
    QMutexLocker lock(&mutex_);
    pause_ = true;
}

void RenderThread::stop() {
    {
        QMutexLocker lock(&mutex_);
        stop_ = true;
    }
    // Waiting from inside run() would wait on itself, so a stop from the render thread only sets
    // the flag.
    if (QThread::currentThread() != this)
        wait();
}

// Bank media opens audio raw at a fixed frequency; other media use the store's sample rate, or
// 48000 without a store. `where` and the two numbers only label the error log.
int RenderThread::openAudio(const char* where, int kindOneLine, int kindTwoLine) {
    const bool banks = mediaKind_ == kBankMedia;
    const int result = banks
                           ? audio_.initCodec(AudioPlayer::kRawFrequency, kAudioRaw)
                           : audio_.initCodec(store_ != nullptr ? store_->audioSampleRate() : 48000,
                                              kAudioCompressed);
    if (result != 0)
        qDebug("[%s::%d] DecodeThread::audioinitCodec error", where,
               banks ? kindOneLine : kindTwoLine);
    return result;
}

// Audio is closed before mutex_ is taken, then reopened under it with a resync request.
void RenderThread::seekAudio() {
    audio_.close();
    QMutexLocker lock(&mutex_);
    resyncRequest_ = true;
    openAudio("seek", 810, 815);
}

void RenderThread::setVolume(int value) {
    audio_.setVolume(value);
}

int RenderThread::volume() const {
    return audio_.volume();
}

void RenderThread::pauseAudio() {
    audio_.pauseAudio();
}

void RenderThread::resumeAudio() {
    audio_.resumeAudio();
}

bool RenderThread::isAudioPaused() const {
    return audio_.isAudioPaused();
}

void RenderThread::resetAudioCounters() {
    audio_.resetCounters();
}

GpsFix RenderThread::gpsRecord() const {
    QMutexLocker lock(&snapshot_);
    return gps_;
}

RecordHeader RenderThread::lastKeyFrameHeader() const {
    constexpr int64_t kSameInstantMs = 1500;
    QMutexLocker lock(&snapshot_);
    // Channel 0's key frame restarts every channel at the same instant. While another channel
    // is shown alone, channel 0's is old news and the shown channel's holds the place.
    const int64_t apart = captureTimeMs(keyFrame_) - captureTimeMs(shownKeyFrame_);
    // Example: channel 0's key frame at 10000 ms and the shown one at 10800 ms from the same owner
    // are 800 apart, within 1500, so channel 0's is returned; at 12000 ms (2000 apart) the shown
    // channel's is returned.
    if (keyFrame_.owner == shownKeyFrame_.owner && apart <= kSameInstantMs &&
        apart >= -kSameInstantMs)
        return keyFrame_;
    return shownKeyFrame_;
}

RecordHeader RenderThread::firstFrameHeader() const {
    QMutexLocker lock(&snapshot_);
    return firstFrame_;
}

void RenderThread::run() {
    // The pause flag is left as play(), playBack() or a step set it before the start.
    qDebug("RenderThread::run() %s", mediaKind_ == kBankMedia ? "DAV" : "VELSOR");
    // Each run starts with no clock reference and at speed 1.
    clock_.reset();
    resyncRequest_ = false;
    speed_ = 1.0f;
    openAudio("run", 524, 531);
    while (!stop_) {
        while (!pause_) {
            applyRequests();
            switch (mode_.load()) {
            case kModeForward:
                // Sound plays only in normal forward play at speed 1; every other mode pauses it.
                followAudioState(speed_ == 1.0f);
                forwardPass(false);
                break;
            case kModeFastForward:
                followAudioState(false);
                forwardPass(true);
                break;
            case kModeReverse:
                followAudioState(false);
                reversePass(false);
                break;
            case kModeFastReverse:
                followAudioState(false);
                reversePass(true);
                break;
            default:
                qDebug("mPlayMode : %d", mode_.load());
                break;
            }
            msleep(2);
            if (stop_)
                break;
        }
        if (stop_)
            break;
        followAudioState(false);
        if (mode_ == kModeStepForward) {
            stepOnce(true);
        } else if (mode_ == kModeStepBackward) {
            stepOnce(false);
        }
        msleep(10);
        // After each paused round the next picture re-anchors the clock instead of catching up on
        // the paused time.
        clock_.setResume();
    }
    audio_.close();
    // SDL keeps per-thread data for threads it did not create; this one is about to end.
    SDL_TLSCleanup();
    qDebug("[%s::%d]RenderThread...end", "run", 590);
}

void RenderThread::applyRequests() {
    // exchange consumes a request from a control thread exactly once, even if it is set again
    // during this pass.
    if (resyncRequest_.exchange(false))
        clock_.requestResync();
}

void RenderThread::followAudioState(bool audible) {
    if (audible && audio_.isAudioPaused())
        audio_.resumeAudio();
    else if (!audible && !audio_.isAudioPaused())
        audio_.pauseAudio();
}

// For each channel: wait for depth, peek, drop odd frames when fast, ask the clock, take, drop
// empty pictures, feed audio, present, then catch the telemetry up.
void RenderThread::forwardPass(bool fast) {
    const int count = channelCount_;
    for (int c = 0; c < count; ++c) {
        if (stop_)
            return;
        if (decoder_->queueSize(c) < kMinQueuedForward) {
            msleep(1);
            continue;
        }
        const std::optional<RecordHeader> next = decoder_->peekFrame(c);
        if (!next)
            continue;
        const int64_t t = captureTimeMs(*next);
        // Fast play shows every other picture: frameIndex 0, 2, 4 go on to the clock; 1, 3, 5 are
        // freed and the clock is told.
        if (fast && (next->frameIndex & 1) != 0) {
            H26xFrameItem::destroy(decoder_->takeFrame(c));
            clock_.dropped();
            continue;
        }
        const float factor = fast ? kFastFactor : speed_.load();
        // A picture that is not yet due stays queued and is peeked again on the next pass.
        if (clock_.forward(t, factor) == PresentationClock::Verdict::Wait)
            continue;

        H26xFrameItemPtr item(decoder_->takeFrame(c));
        if (!item)
            continue;
        if (item->header.payloadLength == 0 || item->size() == 0) {
            clock_.dropped();
            continue;
        }
        const RecordHeader header = item->header;
        const int64_t shown = captureTimeMs(header);
        for (int i = 0; i < kFeedsPerPicture; ++i)
            audio_.feed(header, fast);
        // The first picture after a re-anchoring is kept as firstFrame_.
        if (clock_.presented(c, shown, false)) {
            QMutexLocker lock(&snapshot_);
            firstFrame_ = header;
        }
        emitPicture(std::move(item));
        drainTelemetryForward(shown);
    }
}

void RenderThread::reversePass(bool fast) {
    const int count = channelCount_;
    for (int c = 0; c < count; ++c) {
        if (stop_)
            return;
        // Reverse play needs no minimum queue depth; an empty channel costs 5 ms.
        const std::optional<RecordHeader> next = decoder_->peekFrame(c);
        if (!next) {
            msleep(5);
            continue;
        }
        const int64_t t = captureTimeMs(*next);
        const float factor = fast ? kFastFactor : speed_.load();
        if (clock_.reverse(t, factor) == PresentationClock::Verdict::Wait)
            continue;
        H26xFrameItemPtr item(decoder_->takeFrame(c));
        if (!item)
            continue;
        if (item->header.payloadLength == 0 || item->size() == 0) {
            clock_.dropped();
            continue;
        }
        const RecordHeader header = item->header;
        const int64_t shown = captureTimeMs(header);
        qDebug("ch[%d::%lld] BackPlay Time:%lld %lld %lld", header.channel,
               static_cast<long long>(clock_.base()), static_cast<long long>(shown),
               static_cast<long long>(shown), static_cast<long long>(shown - clock_.base()));
        if (clock_.presented(c, shown, true)) {
            QMutexLocker lock(&snapshot_);
            firstFrame_ = header;
            qDebug("BackPlay firstFrameTime:%lld", static_cast<long long>(clock_.base()));
        }
        emitPicture(std::move(item));
        drainTelemetryReverse(shown);
    }
}

// Channel 0's next picture sets the step's time. Another channel's picture goes out only if it is
// not past that time in the step's direction: stepping forward with t0 = 5000, a picture at 5040
// stays queued. The clock is not consulted.
void RenderThread::stepOnce(bool forward) {
    if (decoder_->queueSize(0) == 0)
        return;
    int64_t t0 = 0;
    const int count = channelCount_;
    for (int c = 0; c < count; ++c) {
        const std::optional<RecordHeader> next = decoder_->peekFrame(c);
        if (!next) {
            msleep(50);
            continue;
        }
        const int64_t t = captureTimeMs(*next);
        if (c == 0)
            t0 = t;
        else if (forward ? t > t0 : t < t0)
            continue; // that channel's next picture comes later in playback order
        emitPicture(H26xFrameItemPtr(decoder_->takeFrame(c)));
    }
    // The mode turns into plain play, but pause_ stays set, so the run loop stays in its paused
    // branch.
    QMutexLocker lock(&mutex_);
    if (mode_ == kModeStepForward)
        mode_ = kModeForward;
    else if (mode_ == kModeStepBackward)
        mode_ = kModeReverse;
    decoder_->setRenderPlayMode(mode_);
}

bool RenderThread::emitPicture(H26xFrameItemPtr item) {
    if (!item)
        return false;
    if (item->size() == 0)
        return false;
    // The key frame is remembered before the listener check, so the position is tracked even when
    // nothing is shown.
    rememberKeyFrame(item->header);
    // Ownership goes with the signal; with nobody listening the picture is ours to free.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&RenderThread::decodedFrame);
    if (!isSignalConnected(signal))
        return false;
    emit decodedFrame(item.release());
    return true;
}

void RenderThread::rememberKeyFrame(const RecordHeader& h) {
    // Only frameIndex 0 counts; channel 0's key frame updates both the channel-0 and the shown
    // values.
    if (h.frameIndex != 0)
        return;
    QMutexLocker lock(&snapshot_);
    if (h.channel == 0)
        keyFrame_ = h;
    shownKeyFrame_ = h;
}

void RenderThread::takeGps(H26xFrameItemPtr item) {
    // A payload shorter than a GpsFix leaves the last fix in place.
    if (!item || item->size() < static_cast<int32_t>(sizeof(GpsFix)))
        return;
    QMutexLocker lock(&snapshot_);
    std::memcpy(&gps_, item->data(), sizeof(GpsFix));
}

void RenderThread::drainTelemetryForward(int64_t t) {
    if (reader_ == nullptr)
        return;
    // Every G-sensor record older than the picture is dropped, but at most one GPS record is taken
    // per picture, and only if it is older.
    reader_->gsensorQueue().dropWhile([t](const RecordHeader& h) { return captureTimeMs(h) < t; });
    const std::optional<RecordHeader> gps = reader_->gpsQueue().peekHeader();
    if (gps && captureTimeMs(*gps) < t)
        takeGps(H26xFrameItemPtr(reader_->gpsQueue().take()));
}

void RenderThread::drainTelemetryReverse(int64_t t) {
    if (reader_ == nullptr)
        return;
    bool first = true;
    // Only the queue's first record can be dropped, and only when it lies after t: at most one per
    // picture going backwards.
    reader_->gsensorQueue().dropWhile([t, &first](const RecordHeader& h) {
        const bool drop = first && captureTimeMs(h) > t;
        first = false;
        return drop;
    });
    const std::optional<RecordHeader> gps = reader_->gpsQueue().peekHeader();
    // Reverse mirrors forward: a GPS record is taken only when it lies after the shown time.
    if (gps && captureTimeMs(*gps) > t)
        takeGps(H26xFrameItemPtr(reader_->gpsQueue().take()));
}

} // namespace korvex::player
