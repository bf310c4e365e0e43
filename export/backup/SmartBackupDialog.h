// The smart-backup dialog: the user moves up to 50 catalogue entries from the source list to
// the target list and saves them, bank media as one archive (optionally with a password),
// per-recording media as copies in a folder. The backup runs on a worker thread with a progress
// bar and Cancel while the dialog (and the window behind it) stays responsive. "Open" picks an
// archive or folder and hands it back to the window to open as media.
#pragma once

#include "EventItems.h"
#include "SmartBackup.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace Ui {
class SmartBackupDialog;
}

namespace korvex {

class SmartBackupDialog : public QDialog {
    Q_OBJECT

public:
    // One entry of either media kind as the lists show it.
    struct Entry {
        uint32_t number = 0; // catalogue entry number
        uint32_t block = 0;
        QDateTime start;
        QString event;
        BankEntry bank;    // bank media
        QString recording; // per-recording media: the recording file
    };
    enum Mode { kModeSmb = 1, kModeMf2 = 2 };

    // `folder` is where new archives go by default ("Viewer/SmartBackup_Folder").
    SmartBackupDialog(const std::vector<EventItem>& banks, const QString& folder,
                      QWidget* parent = nullptr);
    SmartBackupDialog(const std::vector<VelsorEventItem>& recordings, const QString& folder,
                      QWidget* parent = nullptr);
    ~SmartBackupDialog() override;

    int mode() const { return mode_; }
    // The archive or folder chosen with "Open", empty when none.
    QString chosenPath() const { return chosenPath_; }
    bool isBusy() const { return busy_; }
    // The outcome of the last backup this dialog ran.
    const BackupResult& lastResult() const { return lastResult_; }
    std::vector<Entry> targetEntries() const { return target_; }

public slots:
    void reject() override; // refused while a backup runs

private slots:
    void on_startBtn_clicked();
    void on_openBtn_clicked();
    void on_usePasswordCheckBox_stateChanged(int state);
    void on_closeBtn_clicked();
    void on_cancelBtn_clicked();
    void on_toTargetBtn_clicked();
    void on_toSourceBtn_clicked();
    void on_toAllSourceBtn_clicked();

private:
    SmartBackupDialog(int mode, std::vector<Entry> entries, const QString& folder, QWidget* parent);
    void fillSourceTable();
    void refreshTarget();
    void setBusy(bool busy);
    void showProgress(uint64_t done, uint64_t total);
    void showMessage(const QString& text, bool failure);
    // Starts `work` on the worker thread; finished() comes back on this thread.
    void runInBackground(std::function<BackupResult(const BackupControl&)> work);
    void finished();
    void closeEvent(QCloseEvent* event) override;

    std::unique_ptr<Ui::SmartBackupDialog> ui;
    int mode_ = kModeSmb;
    QString folder_;
    std::vector<Entry> source_;
    std::vector<Entry> target_; // at most kSmartBackupMaxEntries, by entry number
    QString chosenPath_;
    QString lastWritten_; // the last archive or folder written, where "Open" starts

    // The running backup. Only the interface thread touches these; the worker reads `stop_`
    // and writes `lastResult_` before the thread finishes (QThread::finished orders it).
    bool busy_ = false;
    std::unique_ptr<QThread> worker_;
    std::atomic<bool> stop_{false};
    BackupResult lastResult_;
};

} // namespace korvex
