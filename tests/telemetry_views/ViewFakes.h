// Stand-ins for the main window that write down what the telemetry views ask of it.
#pragma once

#include "GSensorSource.h"
#include "TimelineHost.h"
#include "ViewerOperations.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace korvex::test {

// Writes down only toggleMap calls, in calls, and seekTo arguments, in seeks. Every other action
// does nothing, and every query returns an empty, null or fixed value.
class FakeOperations : public ViewerOperations {
public:
    QStringList calls;
    // Each entry is one seekTo call as (recording index, seconds), kept in call order.
    std::vector<std::pair<int, int64_t>> seeks;

    void play() override {}
    void playBackward() override {}
    void pause() override {}
    void resume() override {}
    void stepForward() override {}
    void stepBackward() override {}
    void fastForward() override {}
    void fastBackward() override {}
    void nextBank() override {}
    void previousBank() override {}
    void seekTo(int index, int64_t seconds) override { seeks.emplace_back(index, seconds); }
    void stopAllThreads() override {}
    void setPlaybackSpeed(double) override {}
    // Fixed answers: media kind 1 and speeds in km/h. No recording times, event items or shown
    // frame time.
    int mediaKind() const override { return 1; }
    void openMediaPath(const QString&) override {}
    void openBackupArchive(const QString&) override {}
    QDateTime firstRecordingTime() const override { return {}; }
    QDateTime lastRecordingTime() const override { return {}; }
    EventItem* currentEventItem() override { return nullptr; }
    VelsorEventItem* currentVelsorItem() override { return nullptr; }
    void toggleFullScreen() override {}
    void toggleMap() override { calls << "toggleMap"; }
    void runSetupDialog() override {}
    void runExportDialog(const ExportRange&) override {}
    QString runSmartBackupDialog() override { return {}; }
    void runCaptureDialog(const QString&) override {}
    void printCurrentPicture() override {}
    std::optional<int64_t> shownFrameTime() const override { return std::nullopt; }
    bool speedInKmh() const override { return true; }
};

// Records volume, zoom and row-selection requests in call order. Tests set span before a frame of
// a new recording arrives, and the widget reads it through loadedRecordingSpan.
class FakeTimelineHost : public TimelineHost {
public:
    std::vector<int> volumes;
    std::vector<int> selectedRows;
    std::vector<PaneZoom> zooms;
    RecordingSpan span;
    // Every zoomSelectedPane call returns this value, so a test chooses the factor the widget will
    // display.
    float zoomAnswer = 1.0f;

    void setPlaybackVolume(int volume) override { volumes.push_back(volume); }
    float zoomSelectedPane(PaneZoom change) override {
        zooms.push_back(change);
        return zoomAnswer;
    }
    RecordingSpan loadedRecordingSpan() const override { return span; }
    void selectEventRow(int row) override { selectedRows.push_back(row); }
};

// Returns copies of whatever samples and span a test has stored. Nothing is recorded.
class FakeGSensorSource : public GSensorSource {
public:
    std::vector<TelemetrySample> samples;
    RecordingSpan span;

    std::vector<TelemetrySample> gsensorSamples() const override { return samples; }
    RecordingSpan loadedRecordingSpan() const override { return span; }
};

} // namespace korvex::test
