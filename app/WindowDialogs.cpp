// The dialogs the panels open through the window: setup, video export, smart backup, still
// capture and print.
#include "KorvexViewerMainDialog.h"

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
    logUnavailable("smart backup");
    return QString();
}

void KorvexViewerMainDialog::runCaptureDialog(const QString&) {
    logUnavailable("capture");
}

void KorvexViewerMainDialog::printCurrentPicture() {
    logUnavailable("print");
}

} // namespace korvex
