// The dialogs the panels open through the window: setup, video export, smart backup, still
// capture and print.
#include "KorvexViewerMainDialog.h"

#include "EventMenuWidget.h"
#include "SmartBackupDialog.h"

namespace korvex {

// ---- Dialogs of later releases --------------------------------------------------------------

void KorvexViewerMainDialog::logUnavailable(const char* what) const {
    qDebug("The %s dialog is not available in this build", what);
}

void KorvexViewerMainDialog::runSetupDialog() {
    logUnavailable("setup");
}

void KorvexViewerMainDialog::runExportDialog(const ExportRange&) {
    logUnavailable("video export");
}

QString KorvexViewerMainDialog::runSmartBackupDialog() {
    // The dialog gets copies: the event list may be rebuilt while it is open.
    std::unique_ptr<SmartBackupDialog> dialog;
    if (mediaKind_ == kRecordingMedia) {
        std::vector<VelsorEventItem> recordings;
        for (const VelsorEventItem* item : eventList_->allVelsorItems())
            recordings.push_back(*item);
        dialog = std::make_unique<SmartBackupDialog>(recordings, viewerSettings_.smartBackupFolder,
                                                     this);
    } else {
        std::vector<EventItem> banks;
        for (const EventItem* item : eventList_->allEventItems())
            banks.push_back(*item);
        dialog =
            std::make_unique<SmartBackupDialog>(banks, viewerSettings_.smartBackupFolder, this);
    }
    dialog->exec();
    return dialog->chosenPath();
}

void KorvexViewerMainDialog::runCaptureDialog(const QString&) {
    logUnavailable("capture");
}

void KorvexViewerMainDialog::printCurrentPicture() {
    logUnavailable("print");
}

} // namespace korvex
