/*
 * Lets the user move entries from a source table into a target list of at most
 * kSmartBackupMaxEntries, then runs writeSmartBackupArchive for bank media or copyRecordingFiles
 * for recordings on a QThread. While the worker runs, busy_ locks the controls and blocks closing,
 * stop_ carries a cancel to the work, and progress reaches the GUI thread as queued calls. When
 * the thread ends, finished() joins it, shows lastResult_ and, for archives, proposes the next
 * free name.
 */
#include "SmartBackupDialog.h"

#include "SmartBackupCopier.h"
#include "SmartBackupNames.h"
#include "SmartBackupWriter.h"
#include "StoredPassword.h"
#include "ui_SmartBackupDialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QThread>

#include <algorithm>

namespace korvex {

namespace {

const char kArchiveFilter[] = "SmartBackUP (*.smb) ;; All files (*.*)";
constexpr int kProgressSteps = 1000;

// Bank items keep their BankEntry for the archive writer; the overload below keeps a recording's
// file path for the copier instead.
std::vector<SmartBackupDialog::Entry> entriesOf(const std::vector<EventItem>& items) {
    std::vector<SmartBackupDialog::Entry> out;
    for (const EventItem& item : items) {
        SmartBackupDialog::Entry e;
        e.number = item.index;
        e.block = item.block;
        e.start = item.start;
        e.event = eventLabel(item.eventCode);
        e.bank = item.entry;
        out.push_back(e);
    }
    return out;
}

std::vector<SmartBackupDialog::Entry> entriesOf(const std::vector<VelsorEventItem>& items) {
    std::vector<SmartBackupDialog::Entry> out;
    for (const VelsorEventItem& item : items) {
        SmartBackupDialog::Entry e;
        e.number = item.index;
        e.block = item.block;
        e.start = item.start;
        e.event = eventLabel(item.eventCode, &item.descriptor);
        e.recording = item.descriptor.path;
        out.push_back(e);
    }
    return out;
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void styleTable(QTableWidget* table, const QStringList& headers, const QList<int>& widths) {
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < widths.size(); ++c)
        table->setColumnWidth(c, widths[c]);
    QFont headerFont = table->horizontalHeader()->font();
    headerFont.setBold(true);
    headerFont.setPointSize(7);
    table->horizontalHeader()->setFont(headerFont);
    // The application's style sheet sets header fonts; this one keeps them small and bold.
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { font-weight: bold; font-size: 7pt; }"));
    QFont font = table->font();
    font.setPointSize(8);
    table->setFont(font);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QString timeText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

SmartBackupDialog::SmartBackupDialog(const std::vector<EventItem>& banks, const QString& folder,
                                     QWidget* parent)
    : SmartBackupDialog(kModeSmb, entriesOf(banks), folder, parent) {}

SmartBackupDialog::SmartBackupDialog(const std::vector<VelsorEventItem>& recordings,
                                     const QString& folder, QWidget* parent)
    : SmartBackupDialog(kModeMf2, entriesOf(recordings), folder, parent) {}

// Both public constructors delegate here; mode_ fixes for the dialog's lifetime which backup runs
// and whether the name field holds an archive name or a folder.
SmartBackupDialog::SmartBackupDialog(int mode, std::vector<Entry> entries, const QString& folder,
                                     QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SmartBackupDialog>()), mode_(mode), folder_(folder),
      source_(std::move(entries)) {
    ui->setupUi(this);
    styleTable(ui->sourceTableWidget, {tr("No."), tr("Block"), tr("DateTime"), tr("Event")},
               {50, 55, 150, 65});
    styleTable(ui->targetTableWidget, {tr("No."), tr("DateTime")}, {50, 150});
    // The mode follows the media: bank media only make archives, recordings only copies.
    ui->Radio_SMB->setChecked(mode_ == kModeSmb);
    ui->Radio_MF2->setChecked(mode_ == kModeMf2);
    // Only the other kind is greyed out: a disabled checked button would not show which it is.
    ui->Radio_SMB->setEnabled(mode_ == kModeSmb);
    ui->Radio_MF2->setEnabled(mode_ == kModeMf2);
    ui->usePasswordCheckBox->setChecked(false);
    ui->usePasswordCheckBox->setEnabled(mode_ == kModeSmb);
    ui->passwordLineEdit->setEnabled(false);
    ui->passwordLineEdit->setMaxLength(kArchivePasswordBytes);
    ui->SmartBackupFileName->setText(mode_ == kModeSmb ? firstFreeBackupName(folder_) : folder_);
    ui->fileNameLabel->setText(mode_ == kModeSmb ? tr("Archive") : tr("Folder"));
    ui->progressBar->setRange(0, kProgressSteps);
    ui->progressBar->setValue(0);
    ui->statusLabel->clear();
    fillSourceTable();
    refreshTarget();
    setBusy(false);
}

// The worker's lambda captures this, so the destructor asks it to stop and waits for it to return
// before any member goes away.
SmartBackupDialog::~SmartBackupDialog() {
    if (worker_) {
        stop_ = true;
        worker_->wait();
    }
}

void SmartBackupDialog::fillSourceTable() {
    QTableWidget* table = ui->sourceTableWidget;
    table->setRowCount(int(source_.size()));
    for (int row = 0; row < int(source_.size()); ++row) {
        const Entry& e = source_[size_t(row)];
        table->setItem(row, 0, cell(QString::number(e.number)));
        table->setItem(row, 1, cell(QString::number(e.block)));
        table->setItem(row, 2, cell(timeText(e.start)));
        table->setItem(row, 3, cell(e.event));
    }
}

void SmartBackupDialog::refreshTarget() {
    QTableWidget* table = ui->targetTableWidget;
    table->setRowCount(int(target_.size()));
    for (int row = 0; row < int(target_.size()); ++row) {
        table->setItem(row, 0, cell(QString::number(target_[size_t(row)].number)));
        table->setItem(row, 1, cell(timeText(target_[size_t(row)].start)));
    }
    ui->maxCountLabel->setText(
        QStringLiteral("%1 / %2").arg(target_.size()).arg(kSmartBackupMaxEntries));
}

void SmartBackupDialog::on_toTargetBtn_clicked() {
    QList<int> rows;
    for (const QModelIndex& index : ui->sourceTableWidget->selectionModel()->selectedRows())
        rows.append(index.row());
    // Rows are sorted because selection order follows the clicks. Entries already in the target,
    // matched by number, are skipped, and adding stops at the limit with a message.
    std::sort(rows.begin(), rows.end());
    bool refused = false;
    for (const int row : rows) {
        const Entry& e = source_[size_t(row)];
        const bool present = std::any_of(target_.begin(), target_.end(),
                                         [&](const Entry& t) { return t.number == e.number; });
        if (present)
            continue;
        if (target_.size() >= size_t(kSmartBackupMaxEntries)) {
            refused = true;
            break;
        }
        qDebug("Select NO::%d", int(e.number));
        target_.push_back(e);
    }
    // The target is kept in order of number, which is also the order its banks go into the
    // archive.
    std::sort(target_.begin(), target_.end(),
              [](const Entry& a, const Entry& b) { return a.number < b.number; });
    refreshTarget();
    if (refused)
        showMessage(tr("A backup takes at most %1 recordings.").arg(kSmartBackupMaxEntries), true);
}

void SmartBackupDialog::on_toSourceBtn_clicked() {
    QList<int> rows;
    for (const QModelIndex& index : ui->targetTableWidget->selectionModel()->selectedRows())
        rows.append(index.row());
    // Rows are erased from the highest down so the lower indexes stay valid: erasing row 1 first
    // would shift row 3 to row 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (const int row : rows)
        target_.erase(target_.begin() + row);
    refreshTarget();
}

void SmartBackupDialog::on_toAllSourceBtn_clicked() {
    target_.clear();
    refreshTarget();
}

void SmartBackupDialog::on_usePasswordCheckBox_stateChanged(int state) {
    ui->passwordLineEdit->setEnabled(state == Qt::Checked);
}

void SmartBackupDialog::on_startBtn_clicked() {
    if (busy_)
        return;
    if (target_.empty()) {
        // An empty target is answered with the text of a default-constructed result, and no worker
        // starts.
        showMessage(backupResultText(BackupResult{}), true);
        return;
    }
    if (mode_ == kModeSmb) {
        ArchiveRequest request;
        // The password is checked before the save dialog opens, so an unusable one is reported
        // without asking for a file.
        if (ui->usePasswordCheckBox->isChecked()) {
            request.password = ui->passwordLineEdit->text();
            const QString problem = archivePasswordProblem(request.password);
            if (!problem.isEmpty()) {
                showMessage(tr("This password cannot protect an archive: %1.").arg(problem), true);
                return;
            }
        }
        const QString chosen = QFileDialog::getSaveFileName(
            this, tr("Save a file"), ui->SmartBackupFileName->text(), tr(kArchiveFilter), nullptr,
            QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        // The writer itself refuses an existing name: nothing is ever replaced.
        if (!chosen.isEmpty())
            ui->SmartBackupFileName->setText(chosen);
        // A cancelled save dialog leaves the name already in the field as the target.
        request.target = ui->SmartBackupFileName->text();
        for (const Entry& e : target_)
            request.banks.push_back(e.bank);
        lastWritten_ = request.target;
        // request is captured by value, so the worker runs on its own copy.
        runInBackground(
            [request](const BackupControl& c) { return writeSmartBackupArchive(request, c); });
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), ui->SmartBackupFileName->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled folder dialog starts nothing.
    if (folder.isEmpty())
        return;
    ui->SmartBackupFileName->setText(folder);
    CopyRequest request;
    request.folder = folder;
    for (const Entry& e : target_)
        request.files.append(e.recording);
    lastWritten_ = folder;
    runInBackground([request](const BackupControl& c) { return copyRecordingFiles(request, c); });
}

void SmartBackupDialog::runInBackground(std::function<BackupResult(const BackupControl&)> work) {
    stop_ = false;
    setBusy(true);
    showProgress(0, 1);
    showMessage(mode_ == kModeSmb ? tr("Writing %1 ...").arg(lastWritten_)
                                  : tr("Copying into %1 ...").arg(lastWritten_),
                false);
    worker_.reset(QThread::create([this, work] {
        int shown = -1; // only the worker touches it: a new step posts one update
        BackupControl control;
        control.stop = &stop_;
        // Posts only when the bar would move a step: 12 MiB done of 24 MiB gives step 500, and
        // further reports inside that step post nothing. The queued call runs showProgress on the
        // GUI thread.
        control.progress = [this, &shown](uint64_t done, uint64_t total) {
            const int step = total == 0 ? kProgressSteps : int(done * kProgressSteps / total);
            if (step == shown)
                return;
            shown = step;
            QMetaObject::invokeMethod(
                this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
        };
        // finished() reads lastResult_ only after wait() returns, so the two threads do not use it
        // at once.
        lastResult_ = work(control);
    }));
    // QThread::finished is emitted on the worker thread, and this dialog lives on the GUI thread,
    // so the connection is queued and finished() runs on the GUI thread.
    connect(worker_.get(), &QThread::finished, this, &SmartBackupDialog::finished);
    worker_->start();
}

void SmartBackupDialog::finished() {
    // Joins the thread so its run has fully returned before the QThread is destroyed.
    worker_->wait();
    worker_.reset();
    setBusy(false);
    const bool done = lastResult_.outcome == BackupResult::Outcome::Done;
    // Success fills the bar, while a failure or a stop resets it to 0.
    if (done)
        showProgress(1, 1);
    else
        ui->progressBar->setValue(0);
    showMessage(backupResultText(lastResult_), !done);
    // The next archive gets a new name by default, so saving again never meets this one.
    if (mode_ == kModeSmb)
        ui->SmartBackupFileName->setText(
            firstFreeBackupName(QFileInfo(ui->SmartBackupFileName->text()).absolutePath()));
}

void SmartBackupDialog::on_cancelBtn_clicked() {
    if (busy_) {
        stop_ = true;
        showMessage(tr("Cancelling ..."), false);
    }
}

void SmartBackupDialog::on_openBtn_clicked() {
    if (busy_)
        return;
    // The open dialog starts where the last backup went, or else at the name in the field.
    const QString start = lastWritten_.isEmpty() ? ui->SmartBackupFileName->text() : lastWritten_;
    const QString path =
        mode_ == kModeSmb
            ? QFileDialog::getOpenFileName(this, tr("Open a file"), start, tr(kArchiveFilter),
                                           nullptr, QFileDialog::DontUseNativeDialog)
            : QFileDialog::getExistingDirectory(this, tr("Open Directory"), start,
                                                QFileDialog::ShowDirsOnly |
                                                    QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // chosenPath_ holds the picked archive or folder for whoever opened the dialog, read after
    // accept.
    chosenPath_ = path;
    accept();
}

void SmartBackupDialog::on_closeBtn_clicked() {
    reject();
}

// Closing by button or key is refused while busy_, since the worker still reports to this dialog.
void SmartBackupDialog::reject() {
    if (busy_) {
        showMessage(tr("A backup is running: cancel it before closing."), true);
        return;
    }
    QDialog::reject();
}

void SmartBackupDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        showMessage(tr("A backup is running: cancel it before closing."), true);
        return;
    }
    QDialog::closeEvent(event);
}

void SmartBackupDialog::setBusy(bool busy) {
    busy_ = busy;
    for (QWidget* w :
         {static_cast<QWidget*>(ui->startBtn), static_cast<QWidget*>(ui->openBtn),
          static_cast<QWidget*>(ui->closeBtn), static_cast<QWidget*>(ui->toTargetBtn),
          static_cast<QWidget*>(ui->toSourceBtn), static_cast<QWidget*>(ui->toAllSourceBtn),
          static_cast<QWidget*>(ui->SmartBackupFileName)})
        w->setEnabled(!busy);
    // The password box stays off in recordings mode, and its edit field follows the checkbox.
    ui->usePasswordCheckBox->setEnabled(!busy && mode_ == kModeSmb);
    ui->passwordLineEdit->setEnabled(!busy && ui->usePasswordCheckBox->isChecked());
    ui->cancelBtn->setEnabled(busy);
}

void SmartBackupDialog::showProgress(uint64_t done, uint64_t total) {
    // A total of 0 shows a full bar, the same rule the worker's callback uses.
    ui->progressBar->setValue(total == 0 ? kProgressSteps : int(done * kProgressSteps / total));
}

void SmartBackupDialog::showMessage(const QString& text, bool failure) {
    ui->statusLabel->setStyleSheet(failure ? QStringLiteral("color: #ff6b6b;") : QString());
    ui->statusLabel->setText(text);
}

} // namespace korvex
