// The video export dialog: the user picks a time range of the opened media with the range
// slider or the date and time edits, the channels, the captions and options, and exports one
// Matroska file per channel through SaveToFileThread; optionally the range's route is written
// beside the videos. Progress, the outcome of every channel and every failure are shown in the
// dialog.
#pragma once

#include "BurnInText.h"
#include "ExportReport.h"
#include "RouteFiles.h"

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ui {
class AVIBackupDialog;
}

class QCheckBox;

namespace korvex {

class Reader;
class SaveToFileThread;

class AVIBackupDialog : public QDialog {
    Q_OBJECT

public:
    // `store` is the window's recording store; it must outlive the dialog, and nothing else
    // may read its export records while an export runs (playback is paused meanwhile).
    explicit AVIBackupDialog(Reader& store, QWidget* parent = nullptr);
    // Stops a running export (its unfinished files are removed) and waits for it.
    ~AVIBackupDialog() override;

    // The media's span [first, last], the selected recording [start, end] (seconds since 1970),
    // the folder the files go to and the default base name.
    void init(const QDateTime& first, const QDateTime& last, int64_t start, int64_t end,
              const QString& folder, const QString& fileName);

    bool isRunning() const { return phase_ != Phase::Idle; }
    // The speed unit and zone a burned-in overlay uses (the viewer's settings); without a call,
    // km/h and the card's own zone.
    void setOverlayUnits(SpeedUnit unit, const QTimeZone& zone);
    // The range the edits show, seconds since 1970, both ends included.
    int64_t rangeStart() const;
    int64_t rangeEnd() const;
    // The channel numbers an export started now would write.
    QList<int> chosenChannels() const;
    // Outcomes of the last export, once it has finished.
    const ExportReport& lastReport() const { return lastReport_; }
    const RouteFilesResult& lastRouteResult() const { return lastRoute_; }

signals:
    // The last export has ended (finished, failed or stopped) and its outcome is shown.
    void exportEnded();

public slots:
    void lowerChanged(int value);
    void upperChanged(int value);
    void backupFinished();
    void updateProgress(int percent);
    void updateProgressImpl();

private slots:
    void on_saveToBtn_clicked();
    void on_makeAVIBtn_clicked();
    void on_stopBtn_clicked();
    void on_closeBtn_clicked();
    void on_openFolderBtn_clicked();
    void on_startDateEdit_dateChanged(const QDate& date);
    void on_endDateEdit_dateChanged(const QDate& date);
    void on_startTimeEdit_timeChanged(const QTime& time);
    void on_endTimeEdit_timeChanged(const QTime& time);
    void on_checkBoxAll_toggled(bool checked);
    void routeFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    enum class Phase { Idle, Video, Route };

    void startEdited();
    void endEdited();
    void showStart(const QDateTime& start);
    void showEnd(const QDateTime& end);
    void cameraToggled(QCheckBox* box, bool checked);
    void updateChannelLabel();
    void setPhase(Phase phase);
    void showProblem(const QString& text);
    void showOutcome(const QString& headline, const QStringList& details, bool problem);
    void startRoute();
    void finishExport();
    // Stops whatever runs and waits for it, so the dialog can go.
    void stopAndWait();

    std::unique_ptr<Ui::AVIBackupDialog> ui;
    Reader& store_;
    QDateTime first_;
    QDateTime last_;
    int progress_ = 0;
    Phase phase_ = Phase::Idle;
    SpeedUnit overlayUnit_ = SpeedUnit::Kmh;
    QTimeZone overlayZone_;

    // The export being run or last run: its folder, base path and range.
    QString exportFolder_;
    QString exportBase_;
    int64_t exportStart_ = 0;
    int64_t exportEnd_ = 0;
    bool wroteFiles_ = false;
    QStringList outcomeLines_;
    QString outcomeHeadline_;
    bool outcomeProblem_ = false;

    std::unique_ptr<SaveToFileThread> thread_;
    ExportReport lastReport_;

    // The route is read after the video on a thread of its own; the dialog reads the result
    // only after that thread has finished, and sets the flag to stop it early.
    std::unique_ptr<QThread> routeThread_;
    std::atomic<bool> routeStop_{false};
    std::shared_ptr<RouteFilesResult> routeResult_;
    RouteFilesResult lastRoute_;
};

} // namespace korvex
