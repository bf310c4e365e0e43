// Stand-ins for the main window and the pane grid that write down what the panels ask of them.
#pragma once

#include "EventItems.h"
#include "SelectedPaneControl.h"
#include "ViewerOperations.h"

#include <QStringList>

#include <vector>

namespace korvex::test {

// Each action appends its own name to calls, each query returns the matching public field, and the
// arguments handed over are kept in the vectors below. Tests set the answers before a click and
// then compare calls with what they expect.
class RecordingOperations : public ViewerOperations {
public:
    // Method names in call order; tests clear it between cases.
    QStringList calls;
    // Answers the panels get.
    int kind = kBankMedia;
    bool kmh = true;
    // Returned as-is from currentEventItem and currentVelsorItem, and never deleted here. The
    // tests point them at locals that outlive the clicks.
    EventItem* eventItem = nullptr;
    VelsorEventItem* velsorItem = nullptr;
    QDateTime first, last;
    // Returned as-is by runSmartBackupDialog.
    QString smartBackupChoice;
    // While empty, shownFrameTime reports that no frame has been shown.
    std::optional<int64_t> frameTime;
    // What the panels handed over.
    std::vector<double> speeds;
    std::vector<ExportRange> exports;
    QStringList openedPaths;
    QStringList captureNames;

    void play() override { calls << "play"; }
    void playBackward() override { calls << "playBackward"; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void stepForward() override { calls << "stepForward"; }
    void stepBackward() override { calls << "stepBackward"; }
    void fastForward() override { calls << "fastForward"; }
    void fastBackward() override { calls << "fastBackward"; }
    void nextBank() override { calls << "nextBank"; }
    void previousBank() override { calls << "previousBank"; }
    // Only the name is recorded; the channel and time are dropped.
    void seekTo(int, int64_t) override { calls << "seekTo"; }
    void stopAllThreads() override { calls << "stopAllThreads"; }
    void setPlaybackSpeed(double factor) override {
        calls << "setPlaybackSpeed";
        speeds.push_back(factor);
    }
    int mediaKind() const override { return kind; }
    // Both open calls add to openedPaths, so a test tells them apart by the names in calls.
    void openMediaPath(const QString& path) override {
        calls << "openMediaPath";
        openedPaths << path;
    }
    void openBackupArchive(const QString& path) override {
        calls << "openBackupArchive";
        openedPaths << path;
    }
    QDateTime firstRecordingTime() const override { return first; }
    QDateTime lastRecordingTime() const override { return last; }
    EventItem* currentEventItem() override { return eventItem; }
    VelsorEventItem* currentVelsorItem() override { return velsorItem; }
    void toggleFullScreen() override { calls << "toggleFullScreen"; }
    void toggleMap() override { calls << "toggleMap"; }
    void runSetupDialog() override { calls << "runSetupDialog"; }
    void runExportDialog(const ExportRange& range) override {
        calls << "runExportDialog";
        exports.push_back(range);
    }
    QString runSmartBackupDialog() override {
        calls << "runSmartBackupDialog";
        return smartBackupChoice;
    }
    void runCaptureDialog(const QString& baseName) override {
        calls << "runCaptureDialog";
        captureNames << baseName;
    }
    void printCurrentPicture() override { calls << "printCurrentPicture"; }
    std::optional<int64_t> shownFrameTime() const override { return frameTime; }
    bool speedInKmh() const override { return kmh; }
};

// Keeps every brightness and contrast factor it is given, in order.
class RecordingPanes : public SelectedPaneControl {
public:
    std::vector<float> brightness;
    std::vector<float> contrast;
    void setSelectedBrightness(float factor) override { brightness.push_back(factor); }
    void setSelectedContrast(float factor) override { contrast.push_back(factor); }
};

} // namespace korvex::test
