/*
 * Builds the read, decode and render threads over the store and runs them in fixed sequences:
 * stopping goes render, decode, then reading, and starting repositions reading, reopens the
 * decoders for the current channels, then starts the render clock. Every channel change goes
 * through applyChannels, which keeps the guarded list and the three threads' channel counts in
 * step. Each call that may wait for the read thread holds an AbandonedCalls scope, so a rebuild
 * request from that thread returns unrun instead of deadlocking.
 */
#include "PlaybackSession.h"

#include "CatalogueTypes.h"
#include "ChannelList.h"
#include "Reader.h"

#include <QDebug>

namespace korvex::player {

namespace {
// waitForHeadStart checks the queue depths this often, in milliseconds, until the clock starts.
constexpr int kHeadStartPollMs = 10;
} // namespace

// Each thread is built over the stage before it (store, read, decode, render), which the member
// declaration order also follows.
PlaybackSession::PlaybackSession(Reader* store, QObject* parent)
    : QObject(parent), store_(store), read_(store), decode_(&read_), render_(&decode_) {
    read_.setChannelTableHost(this);
    decode_.setPaneLayoutHost(this);
    startTimer_.setInterval(kHeadStartPollMs);
    connect(&startTimer_, &QTimer::timeout, this, &PlaybackSession::waitForHeadStart);
    setMediaKind(store_->mediaKind());
}

PlaybackSession::~PlaybackSession() {
    // Threads are stopped while the session, their channel and layout host, still exists.
    stopAll();
}

void PlaybackSession::setMediaKind(int kind) {
    mediaKind_ = kind;
    store_->setMediaKind(kind);
    read_.setMediaKind(kind);
    decode_.setMediaKind(kind);
    render_.setMediaKind(kind);
}

// ---- Channels -------------------------------------------------------------------------------

void PlaybackSession::loadChannels() {
    applyChannels(channelTableOf(*store_));
}

void PlaybackSession::setChannels(const ChannelTable& channels) {
    applyChannels(channels);
}

void PlaybackSession::applyChannels(const ChannelTable& channels) {
    {
        // The lock covers only the copy: the read thread reads the list through channelTable(),
        // and the view host is called without holding the lock.
        QMutexLocker lock(&channelsMutex_);
        channels_ = channels;
    }
    const int count = static_cast<int>(channels.size());
    read_.setChannelCount(count);
    decode_.setChannelCount(count);
    render_.setChannelCount(count);
    if (viewHost_ != nullptr)
        viewHost_->channelsChanged(channels);
}

ChannelTable PlaybackSession::channels() const {
    ChannelTable list = channelTable();
    for (ChannelInfo& entry : list) {
        // Either dimension unknown replaces both, so a 0 x 576 entry becomes the default size
        // rather than keeping its height.
        if (entry.width == 0 || entry.height == 0) {
            entry.width = kDefaultPictureWidth;
            entry.height = kDefaultPictureHeight;
        }
    }
    return list;
}

int PlaybackSession::channelCount() const {
    QMutexLocker lock(&channelsMutex_);
    return static_cast<int>(channels_.size());
}

ChannelTable PlaybackSession::channelTable() const {
    QMutexLocker lock(&channelsMutex_);
    return channels_;
}

void PlaybackSession::followLoadedChannels() {
    if (mediaKind_ == kBankMedia)
        return;
    const ChannelTable loaded = channelTableOf(*store_);
    // Applies only when the sizes differ, so an unchanged recording does not make the view host
    // rebuild its panes.
    if (!sameChannelSizes(loaded, channelTable()))
        applyChannels(loaded);
}

void PlaybackSession::rebuildChannels(const ChannelTable& channels) {
    // Runs on the read thread and blocks until the interface thread has run the lambda; decoders
    // are reopened only if decoding already runs, using sizes with the defaults filled in.
    const bool done = interfaceCall_.run([this, channels] {
        applyChannels(channels);
        if (decode_.isRunning() && decode_.initCodec(this->channels()) != 0)
            qDebug("Cannot open the decoders for %d channels", static_cast<int>(channels.size()));
    });
    // False means the interface thread was inside an AbandonedCalls scope, so the channels were
    // not applied.
    if (!done)
        qDebug("Channel rebuild dropped: playback is being stopped");
}

bool PlaybackSession::hasMedia() const {
    return catalogueSize() > 0;
}

int PlaybackSession::catalogueSize() const {
    return static_cast<int>(mediaKind_ == kRecordingMedia ? store_->recordingCatalogue().size()
                                                          : store_->bankCatalogue().size());
}

// ---- Pane layout ----------------------------------------------------------------------------

void PlaybackSession::setPaneLayout(int mode, int selected) {
    // Both are read by the decode thread at its next pass; it keeps the channels it stops
    // decoding in step with the one it still decodes.
    selectedPane_ = selected;
    layoutMode_ = mode;
}

void PlaybackSession::decodingTooSlow(int channelCount) {
    // Decode thread: the window hears of it on the interface thread.
    QMetaObject::invokeMethod(
        this,
        [this, channelCount] {
            // viewHost_ is checked when the queued call runs on the interface thread, not when it
            // was posted.
            if (viewHost_ != nullptr)
                viewHost_->decodingTooSlow(channelCount);
        },
        Qt::QueuedConnection);
}

// ---- Starting -------------------------------------------------------------------------------

bool PlaybackSession::loadEntry(int index) {
    direction_ = kReadForward;
    stopAll();
    const bool loaded = read_.prepare(index, false) >= 0;
    if (!loaded)
        qDebug("Cannot load catalogue entry %d", index);
    // Bank media keep the card's channels; a recording brings its own.
    followLoadedChannels();
    render_.resetAudioCounters();
    {
        // While read_.start() runs, a rebuild request from the read thread returns at once unrun
        // instead of waiting on this thread.
        AbandonedCalls waiting(interfaceCall_);
        read_.start();
    }
    return loaded;
}

void PlaybackSession::startDecoding() {
    decode_.setMediaKind(mediaKind_);
    // A failure is only logged; reading and the clock still start.
    if (decode_.initCodec(channels()) != 0)
        qDebug("Cannot open the decoders of entry %d", read_.currentIndex());
}

bool PlaybackSession::playEntry(int index) {
    const bool loaded = loadEntry(index);
    startDecoding();
    headStart_.start();
    // Polls the queues from the event loop; startClock ends the polling.
    startTimer_.start();
    return loaded;
}

bool PlaybackSession::playEntryBackward(int index) {
    stopAll();
    direction_ = kReadBackward;
    startReadingAt(index, 0, true, true);
    // Loaded only when reading stands on the requested entry and the backward list has something
    // in it.
    const bool loaded = read_.currentIndex() == index && store_->backwardListSize() > 0;
    followLoadedChannels();
    render_.resetAudioCounters();
    startDecoding();
    render_.setMediaKind(mediaKind_);
    // Backwards playback starts the clock at once, without the head start.
    render_.playBack();
    return loaded;
}

bool PlaybackSession::decodeEntry(int index) {
    const bool loaded = loadEntry(index);
    startDecoding();
    return loaded;
}

void PlaybackSession::waitForHeadStart() {
    int waiting = 0;
    for (int c = 0; c < kVideoSlots; ++c)
        waiting = std::max(waiting, decode_.queueSize(c));
    // For example, eight pictures queued in any one channel, or one second since playEntry, starts
    // the clock.
    if (waiting >= kHeadStartPictures || headStart_.elapsed() >= kHeadStartLimitMs)
        startClock();
}

void PlaybackSession::startClock() {
    // The timer is stopped first, so it cannot start the clock a second time.
    startTimer_.stop();
    render_.setMediaKind(mediaKind_);
    render_.play();
}

void PlaybackSession::finishPendingStart() {
    if (startTimer_.isActive())
        startClock();
}

// ---- Threads --------------------------------------------------------------------------------

void PlaybackSession::startReadingAt(int index, uint64_t serial, bool backward, bool force) {
    store_->setMediaKind(mediaKind_);
    read_.setMediaKind(mediaKind_);
    AbandonedCalls waiting(interfaceCall_);
    if (backward)
        read_.startBackward(index, serial, force);
    else
        read_.startForward(index, serial, force);
}

void PlaybackSession::stopReading() {
    AbandonedCalls waiting(interfaceCall_);
    read_.stop();
}

void PlaybackSession::stopAll() {
    startTimer_.stop();
    render_.stop();
    decode_.stop();
    stopReading();
}

void PlaybackSession::restartAtKeyFrame(bool backward) {
    finishPendingStart();
    render_.stop();
    // Read after the render thread stopped, so it is the last key frame actually shown; its owner
    // and serial position the new read.
    const RecordHeader key = render_.lastKeyFrameHeader();
    decode_.stop();
    followLoadedChannels();
    startReadingAt(key.owner, key.serial, backward, false);
    startDecoding();
    render_.setMediaKind(mediaKind_);
    if (backward)
        render_.playBack();
    else
        render_.play();
}

void PlaybackSession::moveToUnit(int step) {
    if (!hasMedia())
        return;
    startTimer_.stop();
    render_.stop();
    // The entry of the last key frame shown is taken as the current one.
    const int index = render_.lastKeyFrameHeader().owner;
    decode_.stop();
    const int entries = catalogueSize();
    // Past either end playback wraps round, as the read thread does on its own.
    const int target = ((index + step) % entries + entries) % entries;
    const bool backward = direction_ == kReadBackward;
    startReadingAt(target, 0, backward, true);
    // The target's channels are known once it is loaded.
    followLoadedChannels();
    startDecoding();
    render_.setMediaKind(mediaKind_);
    if (backward)
        render_.playBack();
    else
        render_.play();
}

// ---- Play commands --------------------------------------------------------------------------

bool PlaybackSession::turnTo(int direction, bool* restarted) {
    if (!hasMedia())
        return false;
    finishPendingStart();
    *restarted = direction_ != direction;
    if (*restarted)
        restartAtKeyFrame(direction == kReadBackward);
    return true;
}

void PlaybackSession::play() {
    bool restarted = false;
    if (!turnTo(kReadForward, &restarted))
        return;
    // After a restart the render thread already runs in the new direction; otherwise only its mode
    // changes.
    if (!restarted)
        render_.setMode(kModeForward);
    // Play after a pause carries on reading too.
    read_.resume();
    direction_ = kReadForward;
}

void PlaybackSession::playBackward() {
    bool restarted = false;
    if (!turnTo(kReadBackward, &restarted))
        return;
    if (!restarted)
        render_.setMode(kModeReverse);
    read_.resume();
    direction_ = kReadBackward;
}

void PlaybackSession::stepForward() {
    bool restarted = false;
    if (!turnTo(kReadForward, &restarted))
        return;
    read_.resume();
    render_.stepForward();
    direction_ = kReadForward;
}

void PlaybackSession::stepBackward() {
    bool restarted = false;
    if (!turnTo(kReadBackward, &restarted))
        return;
    read_.resume();
    render_.stepBackward();
    direction_ = kReadBackward;
}

void PlaybackSession::fastForward() {
    finishPendingStart();
    // Ignored while reading runs backwards; there is no turn here.
    if (direction_ == kReadForward)
        render_.fastForward();
}

void PlaybackSession::fastBackward() {
    finishPendingStart();
    if (direction_ == kReadBackward)
        render_.fastBackward();
}

void PlaybackSession::pause() {
    finishPendingStart();
    render_.pause();
    // Reading pauses too, so the queues do not keep filling while no picture is taken.
    read_.pause();
}

void PlaybackSession::resume() {
    finishPendingStart();
    // The mode follows the last play direction, so resume after a backward pause keeps playing in
    // reverse.
    render_.setMode(direction_ == kReadBackward ? kModeReverse : kModeForward);
    read_.resume();
}

void PlaybackSession::nextUnit() {
    moveToUnit(+1);
}

void PlaybackSession::previousUnit() {
    moveToUnit(-1);
}

void PlaybackSession::seekTo(int index, int64_t seconds) {
    // Seeks only within the entry being read, and only while reading runs.
    if (!read_.isRunning() || index != read_.currentIndex())
        return;
    decode_.pause();
    // Decoding is paused and emptied first, so no picture from before the seek reaches the render
    // thread.
    decode_.clearQueues();
    render_.seekAudio();
    {
        AbandonedCalls waiting(interfaceCall_);
        read_.seekTo(seconds);
    }
    // Decoding resumes only after the read thread is repositioned.
    decode_.resume();
}

void PlaybackSession::setSpeedFactor(double factor) {
    render_.setSpeedFactor(static_cast<float>(factor));
}

} // namespace korvex::player
