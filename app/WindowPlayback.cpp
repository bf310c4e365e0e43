// The window's playback commands: playing a catalogue entry, the restarts of the playback
// threads, seeking, and the channel list the panes and decoders are built for.
#include "KorvexViewerMainDialog.h"

#include "ChannelList.h"
#include "ControlMenuWidget.h"
#include "DecodeThread.h"
#include "EventItems.h"
#include "EventMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "PaneManager.h"
#include "ReadThread.h"
#include "Reader.h"
#include "RenderThread.h"
#include "TimeDisplayWidget.h"
#include "TopMenuWidget.h"

#include "ui_KorvexViewerMainDialog.h"

#include <QThread>

namespace korvex {

namespace {
constexpr int kForward = 0;
constexpr int kReverse = 5;
} // namespace

// ---- Playing a catalogue entry --------------------------------------------------------------

void KorvexViewerMainDialog::playDBItem(EventItem* item) {
    if (item == nullptr)
        return;
    playCatalogueEntry(static_cast<int>(item->index), item->entry.filePath,
                       static_cast<int>(item->entry.slotNumber), item->entry.bankSerial,
                       item->entry.channelInfo);
}

void KorvexViewerMainDialog::playDBItem(VelsorEventItem* item) {
    if (item == nullptr)
        return;
    playCatalogueEntry(static_cast<int>(item->index), item->descriptor.path,
                       static_cast<int>(item->descriptor.sequence), item->block,
                       item->descriptor.channelCount());
}

void KorvexViewerMainDialog::playCatalogueEntry(int index, const QString& path, int sequence,
                                                uint32_t serial, int channelInfo) {
    direction_ = kForward;
    qDebug("[%s::%d]filepath:%s seq:%d bank_serial:%d ch_info:%d", "playDBItem", 1596,
           qUtf8Printable(path), sequence, static_cast<int>(serial), channelInfo);
    stopAllThreads();

    if (read_->prepare(index, false) < 0)
        qDebug("Cannot load catalogue entry %d", index);
    const int count = reader_->channelCount();
    if (mediaKind_ == kBankMedia) {
        const bool changed = count != channelCount_;
        const ChannelTable list = readerChannelList(*reader_);
        {
            QMutexLocker lock(&channelsMutex_);
            channels_ = list;
        }
        if (changed) {
            applyChannelList(channelTableOf(*reader_));
        }
    } else {
        QMutexLocker lock(&channelsMutex_);
        channels_.clear();
    }
    render_->resetAudioCounters();
    panes_->update();
    panes_->setGeometry(ui->DisplayBaseWidget->rect());

    panes_->show();
    refreshChannelList();
    startReadThread();
    reader_->setMediaKind(mediaKind_);
    decode_->setMediaKind(mediaKind_);
    if (decode_->initCodec(channelList()) != 0)
        qDebug("Cannot open the decoders of catalogue entry %d", index);
    // Decoding gets a second's head start, so the clock starts on a full queue.
    QThread::sleep(1);
    render_->setMediaKind(mediaKind_);
    render_->play();

    controls_->resetControls();
    render_->resetAudioCounters();
    topMenu_->update();
    panes_->update();
    const RecordingSpan span = loadedRecordingSpan();
    timeline_->setRecording(index, span.start, span.end);
    graph_->setRecording(index, span.start, span.end);
    showEntryRoute(index);
}

void KorvexViewerMainDialog::startReadThread() {
    AbandonedCalls waiting(interfaceCall_);
    read_->start();
}

void KorvexViewerMainDialog::stopReadThread() {
    AbandonedCalls waiting(interfaceCall_);
    read_->stop();
}

void KorvexViewerMainDialog::stopAllThreads() {
    render_->stop();
    decode_->stop();
    stopReadThread();
}

bool KorvexViewerMainDialog::hasMedia() const {
    return mediaKind_ == kRecordingMedia ? !reader_->recordingCatalogue().empty()
                                         : !reader_->bankCatalogue().empty();
}

// ---- Channel list ---------------------------------------------------------------------------

ChannelTable KorvexViewerMainDialog::channelList() const {
    QMutexLocker lock(&channelsMutex_);
    return channels_;
}

void KorvexViewerMainDialog::applyChannelList(const ChannelTable& channels) {
    const ChannelTable list = paddedChannelList(channels);
    {
        QMutexLocker lock(&channelsMutex_);
        channels_ = list;
    }
    channelCount_ = static_cast<int>(channels.size());
    panes_->setGeometry(ui->DisplayBaseWidget->rect());
    panes_->setChannels(paneSlotsFor(channelCount_), list);
    setChannelCountEverywhere(channelCount_);
}

void KorvexViewerMainDialog::setChannelCountEverywhere(int count) {
    read_->setChannelCount(count);
    render_->setChannelCount(count);
    decode_->setChannelCount(count);
}

void KorvexViewerMainDialog::setMediaKindEverywhere(int kind) {
    eventList_->setMediaKind(kind);
    reader_->setMediaKind(kind);
    read_->setMediaKind(kind);
    render_->setMediaKind(kind);
}

void KorvexViewerMainDialog::refreshChannelList() {
    if (mediaKind_ == kBankMedia)
        return;
    const ChannelTable loaded = channelTableOf(*reader_);
    if (sameChannelSizes(paddedChannelList(loaded), channelList()))
        return;
    applyChannelList(loaded);
    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();
    panes_->show();
}

ChannelTable KorvexViewerMainDialog::channelTable() const {
    ChannelTable list = channelList();
    list.resize(std::min<size_t>(list.size(), static_cast<size_t>(channelCount_)));
    return list;
}

void KorvexViewerMainDialog::rebuildChannels(const ChannelTable& channels) {
    const bool done = interfaceCall_.run([this, channels] {
        applyChannelList(channels);
        topMenu_->setChannelCount(channelCount_);
        controls_->resetControls();
        panes_->show();
        if (decode_->isRunning() && decode_->initCodec(channelList()) != 0)
            qDebug("Cannot open the decoders for %d channels", channelCount_);
    });
    if (!done)
        qDebug("Channel rebuild dropped: playback is being stopped");
}

// ---- Restarts -------------------------------------------------------------------------------

void KorvexViewerMainDialog::restartAtCurrentPosition(bool backward) {
    render_->stop();
    const RecordHeader key = render_->lastKeyFrameHeader();
    decode_->stop();
    refreshChannelList();
    reader_->setMediaKind(mediaKind_);
    read_->setMediaKind(mediaKind_);
    {
        AbandonedCalls waiting(interfaceCall_);
        if (backward)
            read_->startBackward(key.owner, key.serial, false);
        else
            read_->startForward(key.owner, key.serial, false);
    }
    decode_->setMediaKind(mediaKind_);
    decode_->initCodec(channelList());
    render_->setMediaKind(mediaKind_);
    if (backward)
        render_->playBack();
    else
        render_->play();
}

void KorvexViewerMainDialog::play() {
    if (!hasMedia())
        return;
    if (direction_ == kReverse)
        restartAtCurrentPosition(false);
    else
        render_->setMode(player::kModeForward);
    // Play after a pause carries on reading too.
    read_->resume();
    direction_ = kForward;
}

void KorvexViewerMainDialog::playBackward() {
    if (!hasMedia())
        return;
    if (direction_ == kForward)
        restartAtCurrentPosition(true);
    else
        render_->setMode(player::kModeReverse);
    read_->resume();
    direction_ = kReverse;
}

void KorvexViewerMainDialog::stepForward() {
    if (!hasMedia())
        return;
    if (direction_ == kReverse)
        restartAtCurrentPosition(false);
    read_->resume();
    render_->stepForward();
    direction_ = kForward;
}

void KorvexViewerMainDialog::stepBackward() {
    if (!hasMedia())
        return;
    if (direction_ == kForward)
        restartAtCurrentPosition(true);
    read_->resume();
    render_->stepBackward();
    direction_ = kReverse;
}

void KorvexViewerMainDialog::fastForward() {
    if (direction_ == kForward)
        render_->fastForward();
}

void KorvexViewerMainDialog::fastBackward() {
    if (direction_ == kReverse)
        render_->fastBackward();
}

void KorvexViewerMainDialog::pause() {
    render_->pause();
    read_->pause();
}

void KorvexViewerMainDialog::resume() {
    render_->setMode(direction_);
    read_->resume();
}

void KorvexViewerMainDialog::nextBank() {
    moveToBank(+1);
}

void KorvexViewerMainDialog::previousBank() {
    moveToBank(-1);
}

void KorvexViewerMainDialog::moveToBank(int step) {
    if (!hasMedia())
        return;
    render_->stop();
    const int index = render_->lastKeyFrameHeader().owner;
    qDebug("lastBankNum : %d", index);
    decode_->stop();
    const int entries =
        static_cast<int>(mediaKind_ == kRecordingMedia ? reader_->recordingCatalogue().size()
                                                       : reader_->bankCatalogue().size());
    // Past either end playback wraps round, as the read thread does on its own.
    const int target = ((index + step) % entries + entries) % entries;
    const bool backward = direction_ == kReverse;
    reader_->setMediaKind(mediaKind_);
    read_->setMediaKind(mediaKind_);
    {
        AbandonedCalls waiting(interfaceCall_);
        if (backward)
            read_->startBackward(target, 0, true);
        else
            read_->startForward(target, 0, true);
    }
    // The target's channels are known once it is loaded.
    refreshChannelList();
    decode_->setMediaKind(mediaKind_);
    decode_->initCodec(channelList());
    render_->setMediaKind(mediaKind_);
    if (backward)
        render_->playBack();
    else
        render_->play();
}

void KorvexViewerMainDialog::seekTo(int recordingIndex, int64_t seconds) {
    if (!read_->isRunning() || recordingIndex != read_->currentIndex())
        return;
    decode_->pause();
    decode_->clearQueues();
    render_->seekAudio();
    {
        AbandonedCalls waiting(interfaceCall_);
        read_->seekTo(seconds);
    }
    decode_->resume();
}

void KorvexViewerMainDialog::setPlaybackSpeed(double factor) {
    render_->setSpeedFactor(static_cast<float>(factor));
}

} // namespace korvex
