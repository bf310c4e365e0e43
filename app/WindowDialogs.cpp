// The dialogs the panels open through the window: setup, video export, smart backup, still
// capture and print.
#include "KorvexViewerMainDialog.h"

#include "AVIBackupDialog.h"
#include "CaptureDialog.h"
#include "EventMenuWidget.h"
#include "KorvexGLWidget.h"
#include "PaneManager.h"
#include "PanePrinting.h"
#include "SmartBackupDialog.h"
#include "StillSource.h"

#include <QMessageBox>
#include <QPrinter>

namespace korvex {

namespace {

// The pictures the pane grid shows, for capture and print.
class PaneStills : public StillSource {
public:
    PaneStills(const PaneManager& panes, QWidget& window) : panes_(panes), window_(window) {}

    int paneCount() const override { return panes_.slotCount(); }

    PanePicture panePicture(int pane) const override {
        PanePicture picture;
        if (const KorvexGLWidget* surface = panes_.surface(pane)) {
            picture.image = surface->toArgbImage();
            picture.channel = surface->index();
            picture.captureSec = surface->captureSec();
        }
        return picture;
    }

    QImage windowPicture() const override { return window_.grab().toImage(); }

private:
    const PaneManager& panes_;
    QWidget& window_;
};

} // namespace

// ---- Dialogs of later releases --------------------------------------------------------------

void KorvexViewerMainDialog::logUnavailable(const char* what) const {
    qDebug("The %s dialog is not available in this build", what);
}

void KorvexViewerMainDialog::runSetupDialog() {
    logUnavailable("setup");
}

// ---- Video export, capture and print --------------------------------------------------------

void KorvexViewerMainDialog::runExportDialog(const ExportRange& range) {
    AVIBackupDialog dialog(*reader_, this);
    dialog.init(range.mediaFirst, range.mediaLast, range.start, range.end,
                viewerSettings_.aviFolder, range.fileName);
    dialog.exec();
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

void KorvexViewerMainDialog::runCaptureDialog(const QString& baseName) {
    const PaneStills stills(*panes_, *this);
    CaptureDialog dialog(stills, this);
    dialog.init(viewerSettings_.captureFolder, baseName);
    dialog.exec();
}

void KorvexViewerMainDialog::printCurrentPicture() {
    const PaneStills stills(*panes_, *this);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setFullPage(true);
    const PrintResult result = printPanes(this, stills, printer);
    if (result.outcome == PrintResult::Outcome::NothingToPrint ||
        result.outcome == PrintResult::Outcome::Failed)
        QMessageBox::warning(this, QStringLiteral("Print"), printMessage(result));
}

} // namespace korvex
