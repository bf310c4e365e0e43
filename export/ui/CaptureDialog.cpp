/*
 * Saves still pictures from a StillSource in the format picked in the combo box: either the whole
 * window as one "-all" file, or one numbered file per chosen pane. The four channel boxes pick
 * panes 0 to 3, and "All" picks every pane, including those past the fourth. The radio buttons
 * choose window or panes and only enable or disable the boxes. on_saveBtn_clicked checks the
 * target and saves each picture through saveOne, which collects saved paths in saved_ and one
 * message per file; showLines then shows the messages, in red when anything went wrong.
 */
#include "CaptureDialog.h"

#include "SaveTarget.h"
#include "StillSource.h"
#include "ui_CaptureDialog.h"

#include <QFileDialog>
#include <QSignalBlocker>

namespace korvex {

namespace {

// The longest ending the dialog adds to the base name: "-all.jpg".
constexpr int kLongestEndingBytes = 8;
// Channel boxes stand for the first four panes: Front, Back, Left, Right.
constexpr int kCameraBoxes = 4;

const char* const kProblemStyle = "color: #ff7070;";

// Index 1 is PNG and 2 is JPG; any other index, including 0 and -1, gives BMP.
StillFormat formatOfIndex(int index) {
    switch (index) {
    case 1:
        return StillFormat::Png;
    case 2:
        return StillFormat::Jpg;
    default:
        return StillFormat::Bmp;
    }
}

} // namespace

CaptureDialog::CaptureDialog(const StillSource& source, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CaptureDialog>()), source_(source) {
    ui->setupUi(this);
    // Read once here, because the change slot runs only on later changes.
    format_ = formatOfIndex(ui->comboBox->currentIndex());
}

CaptureDialog::~CaptureDialog() = default;

void CaptureDialog::init(const QString& folder, const QString& baseName) {
    ui->lineEditPath->setText(folder);
    ui->lineEditFileName->setText(baseName);
}

// ---- Channel boxes --------------------------------------------------------------------------

void CaptureDialog::on_checkBoxAll_stateChanged(int state) {
    // A partly checked "All" counts as unticked. Unticking "All" leaves the first box, the front
    // camera, ticked.
    const bool all = state == Qt::Checked;
    QCheckBox* const cameras[] = {ui->checkBoxFront, ui->checkBoxBack, ui->checkBoxLeft,
                                  ui->checkBoxRight};
    for (int i = 0; i < kCameraBoxes; ++i) {
        const QSignalBlocker block(cameras[i]);
        cameras[i]->setChecked(all || i == 0);
    }
}

void CaptureDialog::cameraChanged(QCheckBox* box, int state) {
    // Ticking a box never sets "All", even when all four end up ticked.
    if (state == Qt::Checked)
        return;
    if (ui->checkBoxAll->isChecked()) {
        // "All" no longer holds; the other boxes keep what they show.
        const QSignalBlocker block(ui->checkBoxAll);
        ui->checkBoxAll->setChecked(false);
    }
    if (!ui->checkBoxFront->isChecked() && !ui->checkBoxBack->isChecked() &&
        !ui->checkBoxLeft->isChecked() && !ui->checkBoxRight->isChecked()) {
        // At least one pane stays chosen.
        const QSignalBlocker block(box);
        box->setChecked(true);
    }
}

void CaptureDialog::on_checkBoxFront_stateChanged(int state) {
    cameraChanged(ui->checkBoxFront, state);
}
void CaptureDialog::on_checkBoxBack_stateChanged(int state) {
    cameraChanged(ui->checkBoxBack, state);
}
void CaptureDialog::on_checkBoxLeft_stateChanged(int state) {
    cameraChanged(ui->checkBoxLeft, state);
}
void CaptureDialog::on_checkBoxRight_stateChanged(int state) {
    cameraChanged(ui->checkBoxRight, state);
}

void CaptureDialog::setChannelBoxesEnabled(bool enabled) {
    for (QCheckBox* box : {ui->checkBoxFront, ui->checkBoxBack, ui->checkBoxLeft, ui->checkBoxRight,
                           ui->checkBoxAll})
        box->setEnabled(enabled);
}

void CaptureDialog::on_radioButton1_clicked() {
    setChannelBoxesEnabled(true);
}

void CaptureDialog::on_radioButtonAll_clicked() {
    setChannelBoxesEnabled(false);
}

void CaptureDialog::on_comboBox_currentIndexChanged(int index) {
    format_ = formatOfIndex(index);
}

void CaptureDialog::on_saveToBtn_clicked() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Browse For Folder"), ui->lineEditPath->text());
    if (!folder.isEmpty())
        ui->lineEditPath->setText(folder);
}

void CaptureDialog::on_closeBtn_clicked() {
    close();
}

// ---- Saving ---------------------------------------------------------------------------------

bool CaptureDialog::paneChosen(int pane) const {
    // Panes past the four cameras (a 3 x 3 grid) go with "All".
    if (ui->checkBoxAll->isChecked())
        return true;
    // Without "All", panes past the fourth are never chosen.
    switch (pane) {
    case 0:
        return ui->checkBoxFront->isChecked();
    case 1:
        return ui->checkBoxBack->isChecked();
    case 2:
        return ui->checkBoxLeft->isChecked();
    case 3:
        return ui->checkBoxRight->isChecked();
    default:
        return false;
    }
}

void CaptureDialog::saveOne(const QImage& image, const QString& path, QStringList& lines,
                            bool& trouble) {
    const StillSaveResult result =
        saveStill(image, path, format_, ui->checkBoxOverwrite->isChecked());
    // trouble is only ever set, never cleared, so it accumulates over all files of one save.
    if (result.outcome == StillSave::Saved)
        saved_ << path;
    else
        trouble = true;
    lines << stillSaveMessage(result, path);
}

void CaptureDialog::showLines(const QStringList& lines, bool trouble) {
    ui->reportText->setStyleSheet(trouble ? QLatin1String(kProblemStyle) : QString());
    ui->reportText->setPlainText(lines.join(QLatin1Char('\n')));
}

void CaptureDialog::on_saveBtn_clicked() {
    // Cleared first, so a rejected target leaves saved_ empty.
    saved_.clear();
    const QString folder = ui->lineEditPath->text().trimmed();
    const QString name = ui->lineEditFileName->text();
    const SaveTargetProblem problem = checkSaveTarget(folder, name, kLongestEndingBytes);
    if (problem != SaveTargetProblem::None) {
        showLines({saveTargetMessage(problem, folder)}, true);
        return;
    }
    // Files are named from base, for example base-all.jpg for the window and base-2.png for pane
    // 2.
    const QString base = folder + QLatin1Char('/') + name;
    const QString extension = stillExtension(format_);
    QStringList lines;
    bool trouble = false;

    if (ui->radioButtonAll->isChecked()) {
        const QImage window = source_.windowPicture();
        // A null window picture is reported, and nothing is saved.
        if (window.isNull()) {
            showLines({QStringLiteral("The window could not be captured.")}, true);
            return;
        }
        saveOne(window, base + QStringLiteral("-all") + extension, lines, trouble);
        showLines(lines, trouble);
        return;
    }

    int chosen = 0;
    // Only panes the current layout has are visited, so a ticked box past the pane count adds
    // nothing.
    for (int pane = 0; pane < source_.paneCount(); ++pane) {
        if (!paneChosen(pane))
            continue;
        ++chosen;
        const PanePicture picture = source_.panePicture(pane);
        if (picture.image.isNull()) {
            lines << QStringLiteral("Pane %1 shows no picture; nothing saved for it.").arg(pane);
            continue;
        }
        saveOne(picture.image, QStringLiteral("%1-%2%3").arg(base).arg(pane).arg(extension), lines,
                trouble);
    }
    // A pane without a picture is worth a line, and an alarm only when nothing was saved.
    if (saved_.isEmpty())
        trouble = true;
    // For example, a one-pane layout with only "Back" ticked reports "1 pane".
    if (chosen == 0) {
        lines << QStringLiteral("None of the chosen channels is shown (the layout has %1 "
                                "pane%2); nothing saved.")
                     .arg(source_.paneCount())
                     .arg(source_.paneCount() == 1 ? "" : "s");
        trouble = true;
    }
    showLines(lines, trouble);
}

} // namespace korvex
