// The dialogs the panels open through the window: setup, video export, smart backup, still
// capture and print.
#include "KorvexViewerMainDialog.h"

#include "AVIBackupDialog.h"
#include "CardTimeZone.h"
#include "CaptureDialog.h"
#include "CardSettingsWriter.h"
#include "EventMenuWidget.h"
#include "KorvexGLWidget.h"
#include "MediaSettingsWriter.h"
#include "PaneManager.h"
#include "PanePrinting.h"
#include "Reader.h"
#include "SetupDialog.h"
#include "SetupPelmoDialog.h"
#include "SmartBackupDialog.h"
#include "StillSource.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>

#include <cstring>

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

// ---- Setup ----------------------------------------------------------------------------------

namespace {

// The card's settings as they are on it now: bank media's block read from the index file (the
// copy taken when the card was opened may be older than the last save), per-recording media's
// device configuration as the store read it from "Config/DudadIda.cfg". Archives and
// recordings opened on their own hold none.
setup::SetupContext cardSettings(Reader& reader, int mediaKind) {
    setup::SetupContext context;
    if (mediaKind == kBankMedia) {
        if (reader.bankSize() == 0) // an archive: no index was read
            return context;
        const QString index = config::indexFileOf(reader.rootPath());
        std::vector<uint8_t> block(size_t(config::kMediaSettingsSize));
        if (index.isEmpty() || !config::readBankSettings(index, block.data()))
            return context;
        context.settingsFile = index;
        context.block = std::move(block);
        return context;
    }
    const QString config = reader.configPath();
    if (config.isEmpty() || !QFileInfo(config).isFile())
        return context;
    context.settingsFile = config;
    context.block.assign(reader.deviceConfig(), reader.deviceConfig() + kDeviceConfigBlockSize);
    return context;
}

} // namespace

void KorvexViewerMainDialog::runSetupDialog() {
    setup::SetupContext context = cardSettings(*reader_, mediaKind_);
    context.viewer = &viewerSettings_;
    context.shared = &deviceSettings_;
    context.still = [this] {
        const KorvexGLWidget* surface = panes_->surface(0);
        return surface ? surface->toArgbImage() : QImage();
    };
    if (mediaKind_ == kBankMedia) {
        setup::SetupDialog dialog(std::move(context), this);
        dialog.exec();
    } else {
        setup::SetupPelmoDialog dialog(std::move(context), this);
        if (dialog.exec() == QDialog::Accepted &&
            dialog.savedBlock().size() == size_t(kDeviceConfigBlockSize))
            std::memcpy(reader_->deviceConfig(), dialog.savedBlock().data(),
                        size_t(kDeviceConfigBlockSize));
    }
    // Mirroring takes effect at once; the speed unit follows through setupDialogClosed.
    panes_->reloadMirrorSettings();
}

// ---- Video export, capture and print --------------------------------------------------------

void KorvexViewerMainDialog::runExportDialog(const ExportRange& range) {
    AVIBackupDialog dialog(*reader_, this);
    dialog.init(range.mediaFirst, range.mediaLast, range.start, range.end,
                viewerSettings_.aviFolder, range.fileName);
    // A burned-in speed follows the viewer's read-out unit; times stay in the card's zone.
    dialog.setOverlayUnits(viewerSettings_.displayKm ? SpeedUnit::Kmh : SpeedUnit::Mph,
                           cardTimeZone(*reader_).zone);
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
