// Opening media: the Open button, dropped files and folders, smart-backup archives, and what
// the window tells the panels about the catalogue.
#include "KorvexViewerMainDialog.h"

#include "ChannelList.h"
#include "ControlMenuWidget.h"
#include "EventListFilling.h"
#include "EventMenuWidget.h"
#include "MediaOpener.h"
#include "MediaProblemBanner.h"
#include "MediaProblemText.h"
#include "PaneManager.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "TopMenuWidget.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace korvex {

// ---- Opening media --------------------------------------------------------------------------

QString KorvexViewerMainDialog::openingSubject() const {
    // Returns an empty string when no open is under way; a folder is named as "The card in" plus
    // its path with native separators, while a file is named by its file name alone, without its
    // folder.
    if (openingPath_.isEmpty())
        return QString();
    const QFileInfo info(openingPath_);
    if (info.isDir())
        return QStringLiteral("The card in %1").arg(QDir::toNativeSeparators(openingPath_));
    return info.fileName();
}

void KorvexViewerMainDialog::showOpenProblem(const OpenResult& result, const QString& path) {
    // Turns the open result's problem and the path into a headline and detail, logs both, and puts
    // them on the problem banner; the banner stays until a later successful open hides it.
    const MediaProblemWords words = mediaProblemWords(result.problem, path);
    qDebug("%s: %s", qUtf8Printable(words.headline), qUtf8Printable(words.detail));
    problemBanner_->showProblem(words.headline, words.detail);
}

// The order matters: read-outs are cleared before the kind changes, and the kind reaches the list,
// reader and session before the list is filled and channels load, so both are read for the new
// kind.
void KorvexViewerMainDialog::loadOpenedMedia(int kind) {
    clearCardReadouts();
    mediaKind_ = kind;
    setMediaKindEverywhere(kind);
    showCardTimeZone();
    fillEventList(*eventList_, *reader_);
    if (session_)
        session_->loadChannels();
    // channelCount_ is read only after the session has loaded its channels.
    qDebug("real max channel:%d", channelCount_);
    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();
    // Row 0 is selected so the first entry is current for Space or J/L; the list may also be
    // empty.
    eventList_->selectRow(0);
    topMenu_->update();
    panes_->update();
}

void KorvexViewerMainDialog::openMediaPath(const QString& path) {
    // An empty path leaves everything as it is: threads keep running and the catalogue stays.
    if (path.isEmpty())
        return;
    // The reader is about to change under the threads.
    stopAllThreads();
    // Lists and reader are emptied before the open, so a failed open shows an empty list rather
    // than the previous card's entries.
    eventList_->clearAllLists();
    reader_->reset();
    openingPath_ = path;
    const OpenResult opened = korvex::openMediaPath(*reader_, path);
    // On failure the previous media kind is kept, since opened.kind is not set by a failed open.
    loadOpenedMedia(opened.ok ? opened.kind : mediaKind_);
    if (opened.ok)
        problemBanner_->hide();
    else
        showOpenProblem(opened, path);
}

void KorvexViewerMainDialog::openBackupArchive(const QString& path) {
    stopAllThreads();
    eventList_->clearAllLists();
    reader_->reset();
    openingPath_ = path;
    // The archive always counts as bank media; a count of zero or below is taken as failure and
    // diagnosed from what the reader holds.
    const int count = reader_->openBackupFile(path);
    loadOpenedMedia(kBankMedia);
    if (count > 0) {
        problemBanner_->hide();
        return;
    }
    OpenResult failed;
    failed.problem = diagnoseOpenFailure(*reader_, path);
    showOpenProblem(failed, path);
}

bool KorvexViewerMainDialog::openDroppedPath(const QString& path) {
    const QFileInfo info(path);
    // The extensions are matched anywhere in the path and in any case, so "A.MP4" and also a
    // folder named "x.mp4" count as media files.
    const bool mediaFile = path.contains(QLatin1String(".smb"), Qt::CaseInsensitive) ||
                           path.contains(QLatin1String(".mp4"), Qt::CaseInsensitive) ||
                           path.contains(QLatin1String(".mf2"), Qt::CaseInsensitive);
    // A missing path, or a file with none of the extensions, is refused before anything stops, so
    // the shown card keeps playing.
    if (!info.exists() || (!info.isDir() && !mediaFile)) {
        // Nothing changes on the card shown, but the user learns why the drop did nothing.
        OpenResult refused;
        refused.problem = diagnoseOpenFailure(*reader_, path);
        showOpenProblem(refused, path);
        return false;
    }
    // Opening replaces the reader's catalogue, which the threads read from.
    stopAllThreads();
    openingPath_ = path;
    // Unlike openMediaPath, the lists and reader are not reset before this open, so a failed drop
    // keeps whatever the reader still holds.
    const OpenResult opened = korvex::openMediaPath(*reader_, path);
    if (!opened.ok) {
        // A failed open may have emptied a catalogue: the list shows what is left.
        fillEventList(*eventList_, *reader_);
        showOpenProblem(opened, path);
        return false;
    }
    loadOpenedMedia(opened.kind);
    problemBanner_->hide();
    return true;
}

void KorvexViewerMainDialog::dragEnterEvent(QDragEnterEvent* event) {
    // Every drag carrying URLs is accepted here; whether the path can be opened is only checked on
    // drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void KorvexViewerMainDialog::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Only the first URL counts; a URL that is not a local file gives an empty path and the drop
    // is ignored.
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty() && openDroppedPath(path))
        event->acceptProposedAction();
}

QDateTime KorvexViewerMainDialog::firstRecordingTime() const {
    // -1 marks "no entry yet": with start times 100 and 50 the result is 50; an empty catalogue
    // gives an invalid QDateTime.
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
    // Starting from -1, the largest end time wins; an empty catalogue, or one whose end times are
    // all below zero, gives an invalid QDateTime.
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
    // Null whenever the media kind does not match, so callers never get a bank item while
    // recordings are loaded; currentVelsorItem below does the same for recordings.
    return mediaKind_ == kBankMedia ? eventList_->currentEventItem() : nullptr;
}

VelsorEventItem* KorvexViewerMainDialog::currentVelsorItem() {
    return mediaKind_ == kRecordingMedia ? eventList_->currentVelsorItem() : nullptr;
}

} // namespace korvex
