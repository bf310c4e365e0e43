// The window's playback commands: each goes to the playback session, which owns the threads
// and their sequences; the window only keeps its panels in step with what plays.
#include "KorvexViewerMainDialog.h"

#include "ChannelList.h"
#include "ControlMenuWidget.h"
#include "EventItems.h"
#include "EventMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "PaneManager.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "TimeDisplayWidget.h"
#include "TopMenuWidget.h"

#include "ui_KorvexViewerMainDialog.h"

#include <QPushButton>

namespace korvex {

// ---- Playing a catalogue entry --------------------------------------------------------------

void KorvexViewerMainDialog::playDBItem(EventItem* item) {
    // A null item does nothing; for a bank entry the slot number serves as the sequence and the
    // bank serial as the serial.
    if (item == nullptr)
        return;
    playCatalogueEntry(static_cast<int>(item->index), item->entry.filePath,
                       static_cast<int>(item->entry.slotNumber), item->entry.bankSerial,
                       item->entry.channelInfo);
}

void KorvexViewerMainDialog::playDBItem(VelsorEventItem* item) {
    if (item == nullptr)
        return;
    // For a recording the descriptor's sequence, the item's block as serial, and its channel count
    // are passed.
    playCatalogueEntry(static_cast<int>(item->index), item->descriptor.path,
                       static_cast<int>(item->descriptor.sequence), item->block,
                       item->descriptor.channelCount());
}

void KorvexViewerMainDialog::playCatalogueEntry(int index, const QString& path, int sequence,
                                                uint32_t serial, int channelInfo) {
    // Without a session nothing plays and no panel changes; path, sequence, serial and channel
    // count are only logged here.
    if (!session_)
        return;
    qDebug("Playing entry %d: %s (sequence %d, bank serial %u, %d channels)", index,
           qUtf8Printable(path), sequence, serial, channelInfo);
    session_->playEntry(index);
    panes_->show();
    controls_->resetControls();
    topMenu_->update();
    panes_->update();
    // The span is read after playEntry so it is that of the unit just loaded, and the timeline,
    // graph and route all use the same index.
    const RecordingSpan span = loadedRecordingSpan();
    timeline_->setRecording(index, span.start, span.end);
    graph_->setRecording(index, span.start, span.end);
    // Last, because showEntryRoute first stops the route worker of the previous entry and clears
    // the map's route.
    showEntryRoute(index);
}

void KorvexViewerMainDialog::stopAllThreads() {
    // Without a session there are no threads to stop, so this is a no-op.
    if (session_)
        session_->stopAll();
}

// ---- Channel list ---------------------------------------------------------------------------

void KorvexViewerMainDialog::channelsChanged(const ChannelTable& channels) {
    // The panes get the padded list, while the channel count comes from the unpadded table; the
    // geometry is set first so the panes lay out in the display area.
    paneChannels_ = paddedChannelList(channels);
    channelCount_ = static_cast<int>(channels.size());
    panes_->setGeometry(ui->DisplayBaseWidget->rect());
    panes_->setChannels(paneSlotsFor(channelCount_), paneChannels_);
    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();
    panes_->show();
}

void KorvexViewerMainDialog::setMediaKindEverywhere(int kind) {
    // The list, the reader and the session (if any) all get the same kind, so each reads the
    // catalogue the same way.
    eventList_->setMediaKind(kind);
    reader_->setMediaKind(kind);
    if (session_)
        session_->setMediaKind(kind);
}

void KorvexViewerMainDialog::decodingTooSlow(int channelCount) {
    // The single-pane button is marked, then its clicked signal is emitted directly so the layout
    // switches the way a click would.
    topMenu_->markLayoutButton(channelCount, 0, TopMenuWidget::kSinglePane);
    emit topMenu_->layoutButtons()[0]->clicked(false);
}

// ---- Transport ------------------------------------------------------------------------------

void KorvexViewerMainDialog::play() {
    // Each transport command below goes to the session unchanged and does nothing while there is
    // none.
    if (session_)
        session_->play();
}

void KorvexViewerMainDialog::playBackward() {
    if (session_)
        session_->playBackward();
}

void KorvexViewerMainDialog::stepForward() {
    if (session_)
        session_->stepForward();
}

void KorvexViewerMainDialog::stepBackward() {
    if (session_)
        session_->stepBackward();
}

void KorvexViewerMainDialog::fastForward() {
    if (session_)
        session_->fastForward();
}

void KorvexViewerMainDialog::fastBackward() {
    if (session_)
        session_->fastBackward();
}

void KorvexViewerMainDialog::pause() {
    if (session_)
        session_->pause();
}

void KorvexViewerMainDialog::resume() {
    if (session_)
        session_->resume();
}

void KorvexViewerMainDialog::nextBank() {
    // The bank keys and buttons step by the session's unit, whatever the media kind.
    if (session_)
        session_->nextUnit();
}

void KorvexViewerMainDialog::previousBank() {
    if (session_)
        session_->previousUnit();
}

void KorvexViewerMainDialog::seekTo(int recordingIndex, int64_t seconds) {
    if (session_)
        session_->seekTo(recordingIndex, seconds);
}

void KorvexViewerMainDialog::setPlaybackSpeed(double factor) {
    if (session_)
        session_->setSpeedFactor(factor);
}

int KorvexViewerMainDialog::direction() const {
    // Without a session the direction reads as forward.
    return session_ ? session_->direction() : player::kReadForward;
}

int KorvexViewerMainDialog::mediaKind() const {
    return mediaKind_;
}

player::ReadThread* KorvexViewerMainDialog::readThread() const {
    // Pointers into the session's threads; null without a session, so callers must check.
    return session_ ? &session_->readThread() : nullptr;
}

player::RenderThread* KorvexViewerMainDialog::renderThread() const {
    return session_ ? &session_->renderThread() : nullptr;
}

} // namespace korvex
