// Opening media: the Open button, dropped files and folders, smart-backup archives, and what
// the window tells the panels about the catalogue.
#include "KorvexViewerMainDialog.h"

#include "ChannelList.h"
#include "ControlMenuWidget.h"
#include "EventListFilling.h"
#include "EventMenuWidget.h"
#include "MediaOpener.h"
#include "PaneManager.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "TopMenuWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace korvex {

// ---- Opening media --------------------------------------------------------------------------

void KorvexViewerMainDialog::loadOpenedMedia(int kind) {
    mediaKind_ = kind;
    setMediaKindEverywhere(kind);
    fillEventList(*eventList_, *reader_);
    if (session_)
        session_->loadChannels();
    qDebug("real max channel:%d", channelCount_);
    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();
    eventList_->selectRow(0);
    topMenu_->update();
    panes_->update();
}

void KorvexViewerMainDialog::openMediaPath(const QString& path) {
    if (path.isEmpty())
        return;
    // The reader is about to change under the threads.
    stopAllThreads();
    eventList_->clearAllLists();
    reader_->reset();
    const OpenResult opened = korvex::openMediaPath(*reader_, path);
    if (!opened.ok)
        qDebug("Cannot open %s: %s", qUtf8Printable(path), qUtf8Printable(opened.message));
    loadOpenedMedia(opened.ok ? opened.kind : mediaKind_);
}

void KorvexViewerMainDialog::openBackupArchive(const QString& path) {
    stopAllThreads();
    eventList_->clearAllLists();
    reader_->reset();
    const int count = reader_->openBackupFile(path);
    if (count <= 0)
        qDebug("Cannot open the archive %s", qUtf8Printable(path));
    loadOpenedMedia(kBankMedia);
}

bool KorvexViewerMainDialog::openDroppedPath(const QString& path) {
    const QFileInfo info(path);
    const bool mediaFile = path.contains(QLatin1String(".smb"), Qt::CaseInsensitive) ||
                           path.contains(QLatin1String(".mp4"), Qt::CaseInsensitive) ||
                           path.contains(QLatin1String(".mf2"), Qt::CaseInsensitive);
    if (!info.exists() || (!info.isDir() && !mediaFile))
        return false;
    // Opening replaces the reader's catalogue, which the threads read from.
    stopAllThreads();
    const OpenResult opened = korvex::openMediaPath(*reader_, path);
    if (!opened.ok) {
        qDebug("Cannot open %s: %s", qUtf8Printable(path), qUtf8Printable(opened.message));
        // A failed open may have emptied a catalogue: the list shows what is left.
        fillEventList(*eventList_, *reader_);
        return false;
    }
    loadOpenedMedia(opened.kind);
    return true;
}

void KorvexViewerMainDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void KorvexViewerMainDialog::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty() && openDroppedPath(path))
        event->acceptProposedAction();
}

QDateTime KorvexViewerMainDialog::firstRecordingTime() const {
    int64_t first = -1;
    if (mediaKind_ == kRecordingMedia) {
        for (const RecordingDescriptor& r : reader_->recordingCatalogue())
            first = first < 0 ? r.startEpoch() : std::min(first, r.startEpoch());
    } else {
        for (const BankEntry& b : reader_->bankCatalogue())
            first = first < 0 ? b.startTime : std::min(first, b.startTime);
    }
    return first < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(first);
}

QDateTime KorvexViewerMainDialog::lastRecordingTime() const {
    int64_t last = -1;
    if (mediaKind_ == kRecordingMedia) {
        for (const RecordingDescriptor& r : reader_->recordingCatalogue())
            last = std::max(last, r.endEpoch());
    } else {
        for (const BankEntry& b : reader_->bankCatalogue())
            last = std::max(last, b.endTime);
    }
    return last < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(last);
}

EventItem* KorvexViewerMainDialog::currentEventItem() {
    return mediaKind_ == kBankMedia ? eventList_->currentEventItem() : nullptr;
}

VelsorEventItem* KorvexViewerMainDialog::currentVelsorItem() {
    return mediaKind_ == kRecordingMedia ? eventList_->currentVelsorItem() : nullptr;
}

} // namespace korvex
