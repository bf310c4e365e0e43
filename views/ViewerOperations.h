// What the panels around the video ask of the main window. The window owns the reader, the
// playback threads and the dialogs; the panels only know this interface.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvex {

struct EventItem;
struct VelsorEventItem;

// Where the video export dialog starts: the media's whole span and one recording within it.
struct ExportRange {
    QDateTime mediaFirst; // first capture time of the catalogue
    QDateTime mediaLast;  // last capture time of the catalogue
    int64_t start = 0;    // selected recording, seconds since 1970
    int64_t end = 0;
    QString fileName; // default base name of the exported files
};

class ViewerOperations {
public:
    virtual ~ViewerOperations() = default;

    // Playback. Fast forward only acts while playing forwards and fast reverse only while
    // playing backwards; the window knows the direction and decides.
    virtual void play() = 0;
    virtual void playBackward() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stepForward() = 0;
    virtual void stepBackward() = 0;
    virtual void fastForward() = 0;
    virtual void fastBackward() = 0;
    virtual void nextBank() = 0;
    virtual void previousBank() = 0;
    // Moves playback of catalogue entry `recordingIndex` to `seconds` since 1970.
    virtual void seekTo(int recordingIndex, int64_t seconds) = 0;
    virtual void stopAllThreads() = 0;
    // 1.0 is normal speed.
    virtual void setPlaybackSpeed(double factor) = 0;

    // Media and catalogue.
    virtual int mediaKind() const = 0; // 1 bank media, 2 per-recording media
    // Opens a folder (or a recording file) as media, whatever its kind.
    virtual void openMediaPath(const QString& path) = 0;
    virtual void openBackupArchive(const QString& path) = 0;
    // Empty date-times while the catalogue is empty.
    virtual QDateTime firstRecordingTime() const = 0;
    virtual QDateTime lastRecordingTime() const = 0;
    // The event list's current entry of bank media / per-recording media, or null.
    virtual EventItem* currentEventItem() = 0;
    virtual VelsorEventItem* currentVelsorItem() = 0;

    // Window and dialogs. The dialogs run modally; the caller pauses and resumes playback.
    virtual void toggleFullScreen() = 0;
    virtual void toggleMap() = 0;
    virtual void runSetupDialog() = 0; // the setup dialog that fits the media kind
    virtual void runExportDialog(const ExportRange& range) = 0;
    // Returns the archive or folder the user chose to open from the dialog, or empty.
    virtual QString runSmartBackupDialog() = 0;
    virtual void runCaptureDialog(const QString& baseName) = 0;
    virtual void printCurrentPicture() = 0;
    // Capture time (seconds since 1970) of the picture shown in pane 0; none before the first.
    virtual std::optional<int64_t> shownFrameTime() const = 0;

    // Settings: true when speeds are shown in km/h, false for miles per hour.
    virtual bool speedInKmh() const = 0;
};

} // namespace korvex
