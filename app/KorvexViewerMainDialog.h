// The viewer's only top-level window: owns the reader, the playback session, the pane grid and
// the panels around it, finds and opens media and hands the user's playback commands to the
// session.
#pragma once

#include "CardTimeZone.h"
#include "ChannelTable.h"
#include "FrameReadouts.h"
#include "GSensorSource.h"
#include "KeyboardShortcuts.h"
#include "MediaOpener.h"
#include "PaneControls.h"
#include "PlaybackHosts.h"
#include "SelectedPaneControl.h"
#include "SetupSettings.h"
#include "TimelineHost.h"
#include "ViewerMirrorSettings.h"
#include "ViewerOperations.h"
#include "ViewerSettings.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace Ui {
class KorvexViewerMainDialog;
}

namespace korvex {

class ControlMenuWidget;
class DisplayInfoWidget;
class EventMenuWidget;
class GPSMenuWidget;
class GpsDetailInfoWidget;
class KeyboardHelpDialog;
class MapButtonWidget;
class MapWidget;
class MediaProblemBanner;
class PaneManager;
class Reader;
class TimeDisplayWidget;
class TopMenuWidget;
struct EventItem;
struct VelsorEventItem;

namespace player {
class PlaybackSession;
class ReadThread;
class RenderThread;
} // namespace player

class KorvexViewerMainDialog : public QDialog,
                               public ViewerOperations,
                               public SelectedPaneControl,
                               public FrameReadouts,
                               public TimelineHost,
                               public GSensorSource,
                               public PaneControls,
                               public player::PlaybackViewHost {
    Q_OBJECT

public:
    explicit KorvexViewerMainDialog(QWidget* parent = nullptr);
    ~KorvexViewerMainDialog() override;

    // The window of this process, null before it is built and after it is gone.
    static KorvexViewerMainDialog* instance() { return instance_; }

    // Where the first show looks for a card; the mounted volumes unless set before showing.
    void setMediaSearchRoots(const QStringList& roots) { searchRoots_ = roots; }
    // Opens `path` once start-up is done, as if it had been dropped on the window.
    void openAfterStartUp(const QString& path) { pathAfterStartUp_ = path; }
    // Opens a dropped file or folder: a smart-backup archive, a recording file, a card or a
    // folder of recordings. False (and nothing changed) when it is none of these.
    bool openDroppedPath(const QString& path);

    // ViewerOperations
    void play() override;
    void playBackward() override;
    void pause() override;
    void resume() override;
    void stepForward() override;
    void stepBackward() override;
    void fastForward() override;
    void fastBackward() override;
    void nextBank() override;
    void previousBank() override;
    void seekTo(int recordingIndex, int64_t seconds) override;
    void stopAllThreads() override;
    void setPlaybackSpeed(double factor) override;
    int mediaKind() const override;
    void openMediaPath(const QString& path) override;
    void openBackupArchive(const QString& path) override;
    QDateTime firstRecordingTime() const override;
    QDateTime lastRecordingTime() const override;
    EventItem* currentEventItem() override;
    VelsorEventItem* currentVelsorItem() override;
    void toggleFullScreen() override;
    void toggleMap() override;
    void runSetupDialog() override;
    void runExportDialog(const ExportRange& range) override;
    QString runSmartBackupDialog() override;
    void runCaptureDialog(const QString& baseName) override;
    void printCurrentPicture() override;
    std::optional<int64_t> shownFrameTime() const override;
    bool speedInKmh() const override;

    // SelectedPaneControl
    void setSelectedBrightness(float factor) override;
    void setSelectedContrast(float factor) override;

    // FrameReadouts
    GpsFix latestGpsFix() const override;
    int playbackVolume() const override;
    void showFrameInfo(const H26xFrameItem& frame, int volume) override;
    void showTimelineTime(int recordingIndex, uint32_t sec, uint32_t usec) override;
    void showGraphTime(int recordingIndex, uint32_t sec, uint32_t usec) override;
    void showSpeed(int kmh) override;
    void showPosition(double latitude, double longitude, double direction) override;
    void setMapPosition(double longitude, double latitude) override;

    // TimelineHost and GSensorSource
    void setPlaybackVolume(int volume) override;
    float zoomSelectedPane(PaneZoom change) override;
    RecordingSpan loadedRecordingSpan() const override;
    void selectEventRow(int row) override;
    std::vector<TelemetrySample> gsensorSamples() const override;

    // PaneControls
    void markLayoutButton(int slotCount, int selected, int mode) override;
    void setBrightnessSilently(int value) override;
    void setContrastSilently(int value) override;
    void setZoom(float factor) override;

    // PlaybackViewHost (interface thread)
    void channelsChanged(const ChannelTable& channels) override;
    void decodingTooSlow(int channelCount) override;

    // For the panels and tests that look at what the window built.
    PaneManager* paneManager() const { return panes_; }
    EventMenuWidget* eventList() const { return eventList_; }
    TopMenuWidget* topMenu() const { return topMenu_; }
    ControlMenuWidget* controlMenu() const { return controls_; }
    DisplayInfoWidget* infoBar() const { return info_; }
    TimeDisplayWidget* timeline() const { return timeline_; }
    GpsDetailInfoWidget* gsensorGraph() const { return graph_; }
    GPSMenuWidget* gpsBar() const { return gpsBar_; }
    MapButtonWidget* mapButton() const { return mapButton_; }
    MapWidget* map() const { return map_; }
    // Null once the window was closed.
    player::PlaybackSession* session() const { return session_.get(); }
    player::ReadThread* readThread() const;
    player::RenderThread* renderThread() const;
    Reader* reader() const { return reader_.get(); }
    // The panes' channel list, padded to the slot count.
    ChannelTable channelList() const { return paneChannels_; }
    int channelCount() const { return channelCount_; }
    int direction() const;
    bool isMapShown() const;
    bool isFullScreenMode() const { return fullScreen_; }
    // The message area over the grid that says why media could not be opened.
    MediaProblemBanner* problemBanner() const { return problemBanner_; }
    // The "Keyboard" help window, null until F1 first opened it.
    KeyboardHelpDialog* keyboardHelp() const { return keyboardHelp_; }
    // Runs what the key bound to `action` does (the window's shortcuts call this).
    void runKeyAction(KeyAction action);

public slots:
    void changeLayout1X1_1();
    void changeLayout1X1_2();
    void changeLayout1X1_3();
    void changeLayout1X1_4();
    void changeLayout1X1_5();
    void changeLayout1X1_6();
    void changeLayout1X1_7();
    void changeLayout1X1_8();
    void changeLayout2X1();
    void changeLayout2X2();
    void changeLayout3X3();
    void playDBItem(korvex::EventItem* item);
    void playDBItem(korvex::VelsorEventItem* item);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startUp();
    void connectViews();
    void createTelemetryViews();
    void fitViews();
    void playCatalogueEntry(int index, const QString& path, int sequence, uint32_t serial,
                            int channelInfo);
    void setMediaKindEverywhere(int kind);
    // After media were opened: event list, channel list and pane grid follow the reader.
    void loadOpenedMedia(int kind);
    void deleteThreads();
    void setSelectedFactor(float factor, bool brightness);
    // The map's route of catalogue entry `index`, read on a worker thread with a store of its
    // own; a newer request or the window's end stops an older one.
    void showEntryRoute(int index);
    void stopRouteWorker();
    void seekToRoutePoint(qint64 timeMs);
    // How the password dialog names what is being opened.
    QString openingSubject() const;
    // Tells the user, over the grid, why `path` did not open.
    void showOpenProblem(const OpenResult& result, const QString& path);
    // Before other media show: no time, position, timeline, graph or marker of the old card.
    void clearCardReadouts();
    // The zone the read-outs show times in follows the opened card.
    void showCardTimeZone();
    void installKeyboardShortcuts();
    void showKeyboardHelp();
    // Space: start the selected entry when nothing plays, else pause or carry on.
    void togglePlayPause();
    void shuttle(bool forward);

    static KorvexViewerMainDialog* instance_;

    std::unique_ptr<Ui::KorvexViewerMainDialog> ui;
    std::vector<uint8_t> configBlock_;
    config::SetupSettings deviceSettings_;
    config::ViewerSettings viewerSettings_;
    std::unique_ptr<Reader> reader_;
    bool fullScreen_ = false;
    bool mapFloating_ = false;
    PaneManager* panes_ = nullptr;
    ViewerMirrorSettings mirrorSettings_;
    TopMenuWidget* topMenu_ = nullptr;
    EventMenuWidget* eventList_ = nullptr;
    ControlMenuWidget* controls_ = nullptr;
    GPSMenuWidget* gpsBar_ = nullptr;
    GpsDetailInfoWidget* graph_ = nullptr;
    TimeDisplayWidget* timeline_ = nullptr;
    DisplayInfoWidget* info_ = nullptr;
    MapButtonWidget* mapButton_ = nullptr;
    MapWidget* map_ = nullptr;
    MediaProblemBanner* problemBanner_ = nullptr; // child of DisplayBaseWidget, over the grid
    KeyboardHelpDialog* keyboardHelp_ = nullptr;  // child of the window, made on first F1
    // The last fix with a valid position: the read-outs keep it until a newer one arrives.
    // The render thread keeps the previous card's last fix until the new card's first one;
    // that fix is not shown again. Both interface thread only (kept by the const read-out).
    mutable std::optional<GpsFix> lastValidFix_;
    std::optional<GpsFix> previousCardFix_;
    CardTimeZone cardZone_; // the zone the read-outs show times in, of the opened card
    // What the panes are built for; the session keeps the list the threads use.
    int channelCount_ = 0;
    ChannelTable paneChannels_;
    int mediaKind_ = 1;
    std::unique_ptr<player::PlaybackSession> session_;
    // The route worker and its stop flag: the interface thread starts, stops and waits for it;
    // the worker only reads the flag and hands its result back by a queued call.
    QThread* routeWorker_ = nullptr;
    std::shared_ptr<std::atomic<bool>> routeStop_;

    bool started_ = false;
    QString openingPath_; // what is being opened, named by the password dialog
    std::optional<QStringList> searchRoots_;
    QString pathAfterStartUp_;
};

} // namespace korvex
