/*
 * Drives the video export dialog through three phases: Idle, Video while a SaveToFileThread writes
 * the chosen channels, and Route while a separate QThread writes the route files.
 * on_makeAVIBtn_clicked validates the target, range, channels and captions, then starts the video
 * thread. Its finished signal reaches backupFinished, which either starts the route thread or
 * calls finishExport; routeFinished also ends in finishExport, which shows the collected outcome,
 * returns to Idle and emits exportEnded. The range slider holds second offsets from first_, and
 * the date and time edits mirror it, with edited values clamped back onto it.
 */
#include "AVIBackupDialog.h"

#include "CardTimeZone.h"
#include "ChannelChoice.h"
#include "ExportPaths.h"
#include "ExportReportText.h"
#include "Reader.h"
#include "SaveTarget.h"
#include "SaveToFileThread.h"
#include "ui_AVIBackupDialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QSignalBlocker>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace korvex {

namespace {

// Gives the default base name when the lower handle moves: eight date digits, an underscore and
// six time digits of the new start.
const QString kNameFormat = QStringLiteral("yyyyMMdd_HHmmss");
// The longest ending an export adds to the base name: "-8.mkv" (".smi", ".gpx", ... are
// shorter or as long).
constexpr int kLongestEndingBytes = 6;

// The status label takes this style only for problems; every other message sets an empty style
// sheet to clear it.
const char* const kProblemStyle = "color: #ff7070;";

} // namespace

AVIBackupDialog::AVIBackupDialog(Reader& store, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AVIBackupDialog>()), store_(store) {
    ui->setupUi(this);
    // Moving either handle rewrites the matching date and time edits; the lower handle also
    // renames the file.
    connect(ui->rangeSlider, &RangeSlider::lowerValueChanged, this, &AVIBackupDialog::lowerChanged);
    connect(ui->rangeSlider, &RangeSlider::upperValueChanged, this, &AVIBackupDialog::upperChanged);
    for (QCheckBox* box :
         {ui->checkBoxFront, ui->checkBoxBack, ui->checkBoxLeft, ui->checkBoxRight}) {
        // The lambda carries the box itself, so cameraToggled can re-tick exactly the box that was
        // just unticked.
        connect(box, &QCheckBox::toggled, this,
                [this, box](bool checked) { cameraToggled(box, checked); });
    }
    // Applies the "All" state once at construction, so boxes for channels the store lacks start
    // disabled and unticked.
    on_checkBoxAll_toggled(ui->checkBoxAll->isChecked());
    connect(ui->checkBoxBurnIn, &QCheckBox::toggled, ui->spinBoxQuality, &QWidget::setEnabled);
    // The card's own zone is the default; setOverlayUnits can replace it before an export.
    overlayZone_ = cardTimeZone(store_).zone;
    setPhase(Phase::Idle);
}

void AVIBackupDialog::setOverlayUnits(SpeedUnit unit, const QTimeZone& zone) {
    overlayUnit_ = unit;
    overlayZone_ = zone;
}

AVIBackupDialog::~AVIBackupDialog() {
    stopAndWait();
}

void AVIBackupDialog::init(const QDateTime& first, const QDateTime& last, int64_t start,
                           int64_t end, const QString& folder, const QString& fileName) {
    // Without a catalogue span the selected recording is the whole span.
    first_ = first.isValid() ? first : QDateTime::fromSecsSinceEpoch(start);
    last_ = last.isValid() ? last : QDateTime::fromSecsSinceEpoch(end);
    // Keeps the slider maximum from going negative when the span is reversed.
    if (last_ < first_)
        last_ = first_;
    const int64_t firstSec = first_.toSecsSinceEpoch();
    ui->lineEditPath->setText(folder);
    ui->rangeSlider->setMinimum(0);
    // The slider counts seconds from first_, clamped into int range. With first 1000 and last 4600
    // the maximum is 3600, and a recording starting at 1600 puts the lower handle at 600.
    ui->rangeSlider->setMaximum(
        int32_t(std::clamp<int64_t>(last_.toSecsSinceEpoch() - firstSec, 0, INT32_MAX)));
    ui->rangeSlider->setLowerValue(int32_t(std::clamp<int64_t>(start - firstSec, 0, INT32_MAX)));
    ui->rangeSlider->setUpperValue(int32_t(std::clamp<int64_t>(end - firstSec, 0, INT32_MAX)));
    // The edits show the clamped handle positions, so a start before the span shows the span's
    // first second.
    showStart(first_.addSecs(ui->rangeSlider->lowerValue()));
    showEnd(first_.addSecs(ui->rangeSlider->upperValue()));
    // Set after the slider values, so the caller's name stays even if a handle signal has
    // rewritten the file name.
    ui->lineEditFileName->setText(fileName);
    // Re-applies the channel boxes to the channel count the store has now.
    on_checkBoxAll_toggled(ui->checkBoxAll->isChecked());
    setPhase(Phase::Idle);
}

int64_t AVIBackupDialog::rangeStart() const {
    // Date and time are combined in local time, the QDateTime default, and read as seconds since
    // 1970.
    return QDateTime(ui->startDateEdit->date(), ui->startTimeEdit->time()).toSecsSinceEpoch();
}

int64_t AVIBackupDialog::rangeEnd() const {
    return QDateTime(ui->endDateEdit->date(), ui->endTimeEdit->time()).toSecsSinceEpoch();
}

QList<int> AVIBackupDialog::chosenChannels() const {
    QList<int> chosen;
    if (ui->checkBoxFront->isChecked())
        chosen << kFrontCamera;
    if (ui->checkBoxBack->isChecked())
        chosen << kBackCamera;
    if (ui->checkBoxLeft->isChecked())
        chosen << kLeftCamera;
    if (ui->checkBoxRight->isChecked())
        chosen << kRightCamera;
    // exportChannelList makes the final list from the "All" state, the ticked boxes and the card's
    // channel count.
    return exportChannelList(ui->checkBoxAll->isChecked(), chosen, store_.channelCount());
}

// ---- Range ----------------------------------------------------------------------------------

void AVIBackupDialog::showStart(const QDateTime& start) {
    // Blocking keeps startEdited from running between setting the date and setting the time, when
    // it would clamp a new date paired with the old time.
    const QSignalBlocker dateBlock(ui->startDateEdit);
    const QSignalBlocker timeBlock(ui->startTimeEdit);
    ui->startDateEdit->setDate(start.date());
    ui->startTimeEdit->setTime(start.time());
}

void AVIBackupDialog::showEnd(const QDateTime& end) {
    const QSignalBlocker dateBlock(ui->endDateEdit);
    const QSignalBlocker timeBlock(ui->endTimeEdit);
    ui->endDateEdit->setDate(end.date());
    ui->endTimeEdit->setTime(end.time());
}

void AVIBackupDialog::lowerChanged(int value) {
    const QDateTime start = first_.addSecs(value);
    showStart(start);
    ui->lineEditFileName->setText(start.toString(kNameFormat));
}

void AVIBackupDialog::upperChanged(int value) {
    showEnd(first_.addSecs(value));
}

// Keeps first <= start < first + upper handle and start <= last - 1. With first 1000, last 4600
// and the upper handle at 600, an edit to 1700 becomes 1599 and the lower handle moves to 599.
void AVIBackupDialog::startEdited() {
    const int64_t first = first_.toSecsSinceEpoch();
    const int64_t last = last_.toSecsSinceEpoch();
    int64_t start = rangeStart();
    if (start < first)
        start = first;
    // The start stays a second before the end, and before the media's last second.
    if (start >= first + ui->rangeSlider->upperValue())
        start = first + ui->rangeSlider->upperValue() - 1;
    // With the upper handle at 0, the step before gives first - 1; this clamp brings it back to
    // first.
    start = std::max(first, std::min(start, last - 1));
    // Rewrites the edits with the clamped value; showStart blocks their signals, so this handler
    // does not run again.
    showStart(first_.addSecs(start - first));
    ui->rangeSlider->setLowerValue(int32_t(start - first));
}

// Keeps the end above the start handle and within [first, last]. With the lower handle at 599 and
// first 1000, an edit to 1200 becomes 1600.
void AVIBackupDialog::endEdited() {
    const int64_t first = first_.toSecsSinceEpoch();
    const int64_t last = last_.toSecsSinceEpoch();
    int64_t end = rangeEnd();
    if (end < first)
        end = first + 1;
    if (end <= first + ui->rangeSlider->lowerValue())
        end = first + ui->rangeSlider->lowerValue() + 1;
    // When last equals first, the end falls back to first, the same second as the start.
    end = std::max(first, std::min(end, last));
    showEnd(first_.addSecs(end - first));
    ui->rangeSlider->setUpperValue(int32_t(end - first));
}

// Each end has one handler for its two edits, because both are read together in rangeStart or
// rangeEnd.
void AVIBackupDialog::on_startDateEdit_dateChanged(const QDate&) {
    startEdited();
}
void AVIBackupDialog::on_startTimeEdit_timeChanged(const QTime&) {
    startEdited();
}
void AVIBackupDialog::on_endDateEdit_dateChanged(const QDate&) {
    endEdited();
}
void AVIBackupDialog::on_endTimeEdit_timeChanged(const QTime&) {
    endEdited();
}

// ---- Channels -------------------------------------------------------------------------------

void AVIBackupDialog::on_checkBoxAll_toggled(bool checked) {
    const int count = store_.channelCount();
    QCheckBox* const cameras[] = {ui->checkBoxFront, ui->checkBoxBack, ui->checkBoxLeft,
                                  ui->checkBoxRight};
    // Boxes past the channel count are disabled and unticked. With two channels, "All" ticks the
    // first two boxes, and without it only the front camera's box stays ticked.
    for (int c = 0; c < 4; ++c) {
        QCheckBox* box = cameras[c];
        // Blocked so that the resulting untickings do not reach cameraToggled, which would clear
        // "All" or re-tick a box.
        const QSignalBlocker block(box);
        box->setEnabled(c < count);
        // "All" ticks every camera the media has; without it the front camera alone is left.
        box->setChecked(c < count && (checked || c == kFrontCamera));
    }
    updateChannelLabel();
}

void AVIBackupDialog::cameraToggled(QCheckBox* box, bool checked) {
    // Ticking a box only updates the label; it never sets "All", even with every box ticked.
    if (!checked) {
        if (ui->checkBoxAll->isChecked()) {
            // Blocked so that on_checkBoxAll_toggled does not run, and the other boxes keep their
            // ticks.
            const QSignalBlocker block(ui->checkBoxAll);
            ui->checkBoxAll->setChecked(false);
        }
        const bool anyCamera = ui->checkBoxFront->isChecked() || ui->checkBoxBack->isChecked() ||
                               ui->checkBoxLeft->isChecked() || ui->checkBoxRight->isChecked();
        if (!anyCamera) {
            // At least one channel stays chosen.
            const QSignalBlocker block(box);
            // Blocked so that re-ticking the last box does not call this handler again.
            box->setChecked(true);
        }
    }
    updateChannelLabel();
}

void AVIBackupDialog::updateChannelLabel() {
    // Shows the chosen count over the card's count, for example "2/4".
    ui->labelSelectChannel->setText(
        QStringLiteral("%1/%2").arg(chosenChannels().size()).arg(store_.channelCount()));
}

// ---- Export ---------------------------------------------------------------------------------

void AVIBackupDialog::on_saveToBtn_clicked() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Browse For Folder"), ui->lineEditPath->text());
    // A cancelled folder dialog returns an empty string, and the current path is kept.
    if (!folder.isEmpty())
        ui->lineEditPath->setText(folder);
}

void AVIBackupDialog::showProblem(const QString& text) {
    ui->labelStatus->setStyleSheet(QLatin1String(kProblemStyle));
    ui->labelStatus->setText(text);
}

void AVIBackupDialog::on_makeAVIBtn_clicked() {
    if (isRunning())
        return;
    const QString folder = ui->lineEditPath->text().trimmed();
    const QString name = ui->lineEditFileName->text();
    // The checks run in order (target, range, channels, captions); each failure shows a problem
    // and starts nothing. The check is given the length of the longest ending an export appends.
    const SaveTargetProblem problem = checkSaveTarget(folder, name, kLongestEndingBytes);
    if (problem != SaveTargetProblem::None) {
        showProblem(saveTargetMessage(problem, folder));
        return;
    }
    const int64_t start = rangeStart();
    const int64_t end = rangeEnd();
    // Equal ends pass: the range then covers one second, because both ends are included.
    if (end < start) {
        showProblem(QStringLiteral("The end of the range lies before its start."));
        return;
    }
    const QList<int> channels = chosenChannels();
    // An empty list stops the export here, and the message names the card's channel count.
    if (channels.isEmpty()) {
        showProblem(QStringLiteral("None of the chosen channels is on this card (it has %1).")
                        .arg(store_.channelCount()));
        return;
    }

    // burnIn keeps its defaults unless burn-in is ticked; if it is, at least one caption must be
    // ticked too.
    BurnInOptions burnIn;
    if (ui->checkBoxBurnIn->isChecked()) {
        burnIn.dateTime = ui->checkBoxDateTime->isChecked();
        burnIn.speed = ui->checkBoxSpeed->isChecked();
        burnIn.location = ui->checkBoxLocation->isChecked();
        if (!burnIn.any()) {
            showProblem(
                QStringLiteral("Tick \"Date, Time\", \"Speed\" or \"Location\" to burn them in."));
            return;
        }
        burnIn.quality = ui->spinBoxQuality->value();
        burnIn.unit = overlayUnit_;
        burnIn.zone = overlayZone_;
    }

    // Replacing thread_ destroys the previous thread, which has already finished: a new export
    // starts only while idle, and leaving the Video phase happens only after a wait.
    thread_ = std::make_unique<SaveToFileThread>(store_);
    // Connected before startExport, so the finished signal cannot be missed.
    connect(thread_.get(), &QThread::finished, this, &AVIBackupDialog::backupFinished);
    connect(thread_.get(), &SaveToFileThread::updateProgress, this,
            &AVIBackupDialog::updateProgress);
    thread_->setDateTime(ui->checkBoxDateTime->isChecked());
    thread_->setSpeed(ui->checkBoxSpeed->isChecked());
    thread_->setLocation(ui->checkBoxLocation->isChecked());
    thread_->setSaveAudio(ui->checkBoxSaveAudio->isChecked());
    thread_->setOverwrite(ui->checkBoxOverwrite->isChecked());
    thread_->setBurnIn(burnIn);

    // Run state is reset before the start, so backupFinished and routeFinished build only on this
    // run's outcome.
    exportFolder_ = folder;
    exportBase_ = exportBasePath(folder, name);
    exportStart_ = start;
    exportEnd_ = end;
    wroteFiles_ = false;
    lastReport_ = ExportReport{};
    lastRoute_ = RouteFilesResult{};
    outcomeLines_.clear();
    ui->reportText->clear();
    progress_ = 0;
    updateProgressImpl();
    // Disables the inputs and enables Stop until finishExport or stopAndWait returns the dialog to
    // Idle.
    setPhase(Phase::Video);
    ui->labelStatus->setStyleSheet(QString());
    ui->labelStatus->setText(QStringLiteral("Exporting %1 channel%2 to %3 ...")
                                 .arg(channels.size())
                                 .arg(channels.size() == 1 ? "" : "s")
                                 .arg(folder));
    thread_->startExport(exportBase_, start, end, channels);
}

void AVIBackupDialog::updateProgress(int percent) {
    progress_ = std::clamp(percent, 0, 100);
    updateProgressImpl();
}

void AVIBackupDialog::updateProgressImpl() {
    ui->progressBar->setValue(progress_);
}

void AVIBackupDialog::backupFinished() {
    // Ignores a finished signal that arrives after stopAndWait has already returned to Idle.
    if (!thread_ || phase_ != Phase::Video)
        return;
    // Waits until the thread has fully ended before its report is read.
    thread_->wait();
    lastReport_ = thread_->report();
    const ExportReportText text = describeExport(lastReport_, exportStart_, exportEnd_);
    outcomeHeadline_ = text.headline;
    outcomeLines_ = text.details;
    outcomeProblem_ = text.problem;
    wroteFiles_ = lastReport_.anyWritten();
    // A stopped export skips the route and ends at once.
    if (lastReport_.stopped) {
        // Nothing was completed: the bar must not look like a finished export.
        progress_ = 0;
        updateProgressImpl();
        finishExport();
        return;
    }
    progress_ = 100;
    updateProgressImpl();
    // The route runs only when ticked and only when the export had something selected.
    if (ui->checkBoxRoute->isChecked() &&
        lastReport_.outcome() != ExportReport::Outcome::NothingSelected) {
        startRoute();
        return;
    }
    finishExport();
}

void AVIBackupDialog::startRoute() {
    setPhase(Phase::Route);
    ui->labelStatus->setStyleSheet(QString());
    ui->labelStatus->setText(QStringLiteral("Saving the route ..."));
    // A 0..0 range makes the bar busy; routeFinished restores 0..100.
    ui->progressBar->setRange(0, 0); // no measure of the route's progress: a busy bar
    // Cleared so that a stop requested for an earlier route does not end this one.
    routeStop_ = false;
    // The worker holds its own copy of the shared pointer, so the result it writes stays alive
    // even when routeResult_ is replaced.
    routeResult_ = std::make_shared<RouteFilesResult>();
    // Everything the worker needs is copied in; only the store and the flag are shared.
    Reader* store = &store_;
    std::atomic<bool>* stop = &routeStop_;
    const std::shared_ptr<RouteFilesResult> result = routeResult_;
    const QString base = exportBase_;
    const int64_t start = exportStart_;
    const int64_t end = exportEnd_;
    const bool overwrite = ui->checkBoxOverwrite->isChecked();
    // The lambda captures copies by value and polls the stop flag through the pointer.
    routeThread_.reset(QThread::create([=] {
        *result =
            saveRouteFiles(*store, base, start, end, overwrite, [stop] { return stop->load(); });
    }));
    // Connected before start, like the video thread.
    connect(routeThread_.get(), &QThread::finished, this, &AVIBackupDialog::routeFinished);
    routeThread_->start();
}

void AVIBackupDialog::routeFinished() {
    // Same guard and wait as backupFinished.
    if (!routeThread_ || phase_ != Phase::Route)
        return;
    routeThread_->wait();
    ui->progressBar->setRange(0, 100);
    // After the busy bar, this shows progress_ again, which is 100 at this point.
    updateProgressImpl();
    lastRoute_ = *routeResult_;
    // The route's message is appended after the per-channel details.
    outcomeLines_ << routeFilesMessage(lastRoute_);
    if (!lastRoute_.written.isEmpty())
        wroteFiles_ = true;
    if (lastRoute_.state == RouteFilesResult::State::Failed) {
        outcomeProblem_ = true;
        outcomeHeadline_ += QStringLiteral(" The route could not be saved.");
    }
    finishExport();
}

void AVIBackupDialog::showOutcome(const QString& headline, const QStringList& details,
                                  bool problem) {
    ui->labelStatus->setStyleSheet(problem ? QLatin1String(kProblemStyle) : QString());
    ui->labelStatus->setText(headline);
    ui->reportText->setPlainText(details.join(QLatin1Char('\n')));
}

void AVIBackupDialog::finishExport() {
    // The outcome is shown before Idle enables Open Folder and before exportEnded, so receivers
    // see the finished state.
    showOutcome(outcomeHeadline_, outcomeLines_, outcomeProblem_);
    setPhase(Phase::Idle);
    emit exportEnded();
}

void AVIBackupDialog::on_stopBtn_clicked() {
    // Only a request: the phase ends when the thread's finished signal reaches backupFinished or
    // routeFinished, whose outcome then replaces "Stopping ...".
    if (phase_ == Phase::Video && thread_) {
        thread_->requestStop();
    } else if (phase_ == Phase::Route) {
        routeStop_ = true;
    } else {
        return;
    }
    // Disabled so that the request is not repeated.
    ui->stopBtn->setEnabled(false);
    ui->labelStatus->setStyleSheet(QString());
    ui->labelStatus->setText(QStringLiteral("Stopping ..."));
}

// Blocks until both threads have ended, then goes Idle directly. No outcome is shown and
// exportEnded is not emitted, and later finished signals are dropped by the phase guards.
void AVIBackupDialog::stopAndWait() {
    if (!isRunning())
        return;
    if (thread_) {
        thread_->requestStop();
        thread_->wait();
    }
    if (routeThread_) {
        routeStop_ = true;
        routeThread_->wait();
    }
    ui->progressBar->setRange(0, 100);
    setPhase(Phase::Idle);
}

void AVIBackupDialog::on_openFolderBtn_clicked() {
    // exportFolder_ is the folder of the last export; the button is enabled only when that export
    // wrote files.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(exportFolder_)))
        showProblem(QStringLiteral("The folder \"%1\" could not be opened: no file manager "
                                   "is set up for folders.")
                        .arg(exportFolder_));
}

void AVIBackupDialog::setPhase(Phase phase) {
    phase_ = phase;
    const bool idle = phase == Phase::Idle;
    for (QWidget* input : std::initializer_list<QWidget*>{
             ui->lineEditPath, ui->saveToBtn, ui->lineEditFileName, ui->groupBox, ui->groupBox_2,
             ui->groupBoxOptions, ui->checkBoxAll, ui->makeAVIBtn})
        input->setEnabled(idle);
    const int count = store_.channelCount();
    QCheckBox* const cameras[] = {ui->checkBoxFront, ui->checkBoxBack, ui->checkBoxLeft,
                                  ui->checkBoxRight};
    // Camera boxes follow the channel count too, so going Idle never enables a box for an absent
    // channel.
    for (int c = 0; c < 4; ++c)
        cameras[c]->setEnabled(idle && c < count);
    ui->stopBtn->setEnabled(!idle);
    ui->openFolderBtn->setEnabled(idle && wroteFiles_);
}

// ---- Closing --------------------------------------------------------------------------------

void AVIBackupDialog::on_closeBtn_clicked() {
    close();
}

void AVIBackupDialog::closeEvent(QCloseEvent* event) {
    // Closing mid-way stops the export; its unfinished files are removed.
    stopAndWait();
    event->accept();
    QDialog::closeEvent(event);
}

void AVIBackupDialog::reject() {
    stopAndWait();
    QDialog::reject();
}

} // namespace korvex
