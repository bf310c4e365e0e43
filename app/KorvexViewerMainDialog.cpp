/*
 * Builds the viewer window. The constructor loads settings, creates the reader, the pane grid, the
 * problem banner and each panel inside its base widget. It then connects the session's decoded
 * frames to the panes and the panes' layout changes back to the session. Work that needs a shown
 * window (placing panels, connecting signals, finding and opening media, filling the event list)
 * runs once, on the first show. Panels are placed by geometry, so each resize of the window or of
 * a watched base widget refits them. Closing stops the session's threads before the widgets they
 * feed are deleted.
 */
#include "KorvexViewerMainDialog.h"

#include "ConfigPaths.h"
#include "ControlMenuWidget.h"
#include "DeviceSettingsStore.h"
#include "DisplayInfoWidget.h"
#include "EventListFilling.h"
#include "EventMenuWidget.h"
#include "GPSMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "MapButtonWidget.h"
#include "MapTileSettings.h"
#include "MapWidget.h"
#include "MediaLocator.h"
#include "MediaOpener.h"
#include "MediaProblemBanner.h"
#include "MediaProblemText.h"
#include "PaneManager.h"
#include "PasswordDialog.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "TimeDisplayWidget.h"
#include "TopMenuWidget.h"

#include "ui_KorvexViewerMainDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

namespace korvex {

namespace {
// Size of the zero-filled buffer that backs configBlock_; it is handed to loadDeviceSettings.
constexpr int kConfigBlockBytes = 19008;
constexpr int kConfigVariant = 4;
} // namespace

// Set once the reader exists; the destructor clears it only if it still points at this window.
KorvexViewerMainDialog* KorvexViewerMainDialog::instance_ = nullptr;

KorvexViewerMainDialog::KorvexViewerMainDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint),
      ui(std::make_unique<Ui::KorvexViewerMainDialog>()), configBlock_(kConfigBlockBytes, 0),
      mirrorSettings_(viewerSettings_) {
    ui->setupUi(this);
    // configBlock_ must already have its size from the initializer list before its data pointer is
    // passed here.
    config::loadDeviceSettings(deviceSettings_, configBlock_.data(), QString());
    config::initViewerSettings(viewerSettings_);
    (void)kConfigVariant; // the loader falls back to the local copy of this variant

    reader_ = std::make_unique<Reader>();
    // The callback asks openingSubject() each time it prompts, so the dialog names whatever is
    // being opened at that moment, not what was open at construction.
    reader_->setPasswordPrompt(PasswordDialog::prompt(this, [this] { return openingSubject(); }));
    instance_ = this;

    // The grid is a child of the display base widget, and this window serves as both its frame
    // read-outs and its controls.
    panes_ = new PaneManager(ui->DisplayBaseWidget);
    panes_->setFrameReadouts(this);
    panes_->setControls(this);
    panes_->setMirrorSettings(&mirrorSettings_);
    // Made after the grid in the same base widget; showProblem also raises it above the grid.
    problemBanner_ = new MediaProblemBanner(ui->DisplayBaseWidget);

    topMenu_ = new TopMenuWidget(this, ui->TopMenuBaseWidget);
    eventList_ = new EventMenuWidget(ui->EventListBaseWidget);
    controls_ = new ControlMenuWidget(this, this, ui->ControlMenuBaseWidget);
    // Runs after controls_ exists, and the timeline it builds is used further down this
    // constructor.
    createTelemetryViews();

    // The reader gets the initial media kind before the session is built around it. The session
    // only borrows the reader, which reader_ keeps owning.
    reader_->setMediaKind(mediaKind_);
    session_ = std::make_unique<player::PlaybackSession>(reader_.get());
    session_->setViewHost(this);
    connect(&session_->renderThread(), &player::RenderThread::decodedFrame, panes_,
            &PaneManager::decodedFrame);
    // The decode thread decodes what the panes show; it reads the layout from the session.
    connect(panes_, &PaneManager::layoutChanged, session_.get(),
            &player::PlaybackSession::setPaneLayout);
    // The connection above fires only on later changes, so the current layout is pushed once by
    // hand.
    session_->setPaneLayout(panes_->layoutMode(), panes_->selectedIndex());
    session_->renderThread().resetAudioCounters();
    // The slider starts where the sound actually is, without changing it.
    timeline_->setVolumeSilently(playbackVolume());

    // Watching itself lets eventFilter swallow every key press on the window.
    installEventFilter(this);
    installKeyboardShortcuts();
    // The panels sit in their base widgets by geometry; they follow the base widgets' sizes.
    for (QWidget* base : {ui->TopMenuBaseWidget, ui->EventListBaseWidget, ui->ControlMenuBaseWidget,
                          ui->DisplayBaseWidget, ui->DisplayInfoBaseWidget, ui->TimeInfoBaseWidget,
                          ui->GPSDetailInfoBaseWidget, ui->GPSInfoBaseWidget,
                          ui->MapButtonBaseWidget, ui->MapBaseWidget})
        base->installEventFilter(this);
}

void KorvexViewerMainDialog::createTelemetryViews() {
    // The bar reports the sample under the graph's cursor, the timeline shows the zoom on the
    // information bar and the map button moves the map: each needs its partner first.
    graph_ = new GpsDetailInfoWidget(this, ui->GPSDetailInfoBaseWidget);
    gpsBar_ = new GPSMenuWidget(graph_, ui->GPSInfoBaseWidget);
    info_ = new DisplayInfoWidget(ui->DisplayInfoBaseWidget);
    timeline_ = new TimeDisplayWidget(this, this, info_, ui->TimeInfoBaseWidget);
    // Tile settings come from the configuration ini file.
    map_ = new MapWidget(loadMapTileSettings(config::configIniPath()), ui->MapBaseWidget);
    mapButton_ = new MapButtonWidget(this, gpsBar_, map_, ui->MapButtonBaseWidget);
    // Clicking a point of the route seeks playback to that point's time.
    connect(map_, &MapWidget::routePointClicked, this, &KorvexViewerMainDialog::seekToRoutePoint);
}

KorvexViewerMainDialog::~KorvexViewerMainDialog() {
    // The route worker is stopped first, while everything it hands results to still exists.
    stopRouteWorker();
    eventList_->clearAllLists();
    reader_->reset();
    // The threads stop before any panel they report to is deleted.
    deleteThreads();
    // The grid is not deleted here, so its callbacks into this half-destroyed window are cut. The
    // grid and the banner go with their parent base widget.
    panes_->setFrameReadouts(nullptr);
    panes_->setControls(nullptr);
    delete topMenu_;
    delete eventList_;
    delete controls_;
    delete gpsBar_;
    delete graph_;
    delete timeline_;
    delete info_;
    delete mapButton_;
    delete map_;
    topMenu_ = nullptr;
    eventList_ = nullptr;
    controls_ = nullptr;
    gpsBar_ = nullptr;
    graph_ = nullptr;
    timeline_ = nullptr;
    info_ = nullptr;
    mapButton_ = nullptr;
    map_ = nullptr;
    // The check keeps a newer window from being unregistered by an older one.
    if (instance_ == this)
        instance_ = nullptr;
}

// ---- Start-up -------------------------------------------------------------------------------

void KorvexViewerMainDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later show events, such as restoring from minimised, must not run start-up a second time.
    if (started_)
        return; // restored from minimised: everything is already connected
    started_ = true;
    startUp();
}

void KorvexViewerMainDialog::startUp() {
    // Panels get their sizes before any media are opened or shown.
    fitViews();
    connectViews();

    // Uses the roots given to setMediaSearchRoots before the first show, or the mounted volumes
    // otherwise.
    const FoundMedia found = findMedia(*reader_, searchRoots_.value_or(mountedMediaRoots()));
    mediaKind_ = found.kind;
    // Every view learns the found kind before opening. After opening they learn the kind that was
    // actually opened, or keep the found kind if opening failed.
    setMediaKindEverywhere(mediaKind_);
    if (found.found) {
        openingPath_ = found.root;
        const OpenResult opened = openFoundMedia(*reader_, found);
        if (!opened.ok) {
            qDebug("No media opened at %s: %s", qUtf8Printable(found.root),
                   qUtf8Printable(opened.message));
            showOpenProblem(opened, found.root);
        }
        mediaKind_ = opened.ok ? opened.kind : mediaKind_;
        setMediaKindEverywhere(mediaKind_);
    } else if (pathAfterStartUp_.isEmpty()) {
        const MediaProblemWords words = noCardFoundWords();
        problemBanner_->showProblem(words.headline, words.detail);
    }
    showCardTimeZone();
    // Runs whether or not media opened, so a failed open leaves the list empty. The first row is
    // then selected.
    fillEventList(*eventList_, *reader_);
    session_->loadChannels();
    eventList_->selectRow(0);
    toggleMap();

    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();

    if (!pathAfterStartUp_.isEmpty()) {
        // Copied and cleared before opening, so a later call cannot open the same path again.
        const QString path = pathAfterStartUp_;
        pathAfterStartUp_.clear();
        if (!openDroppedPath(path))
            qDebug("Cannot open %s", qUtf8Printable(path)); // the banner says why
    }
}

void KorvexViewerMainDialog::connectViews() {
    using Slot = void (KorvexViewerMainDialog::*)();
    // Slot i is connected to layout button i, so this order must match the order of the top menu's
    // buttons.
    static constexpr Slot kLayoutSlots[TopMenuWidget::kLayoutButtonCount] = {
        &KorvexViewerMainDialog::changeLayout1X1_1, &KorvexViewerMainDialog::changeLayout1X1_2,
        &KorvexViewerMainDialog::changeLayout1X1_3, &KorvexViewerMainDialog::changeLayout1X1_4,
        &KorvexViewerMainDialog::changeLayout1X1_5, &KorvexViewerMainDialog::changeLayout1X1_6,
        &KorvexViewerMainDialog::changeLayout1X1_7, &KorvexViewerMainDialog::changeLayout1X1_8,
        &KorvexViewerMainDialog::changeLayout2X1,   &KorvexViewerMainDialog::changeLayout2X2,
        &KorvexViewerMainDialog::changeLayout3X3,
    };
    const auto& buttons = topMenu_->layoutButtons();
    for (int i = 0; i < TopMenuWidget::kLayoutButtonCount; ++i)
        connect(buttons[i], &QPushButton::clicked, this, kLayoutSlots[i]);
    connect(topMenu_, &TopMenuWidget::setupDialogClosed, controls_,
            &ControlMenuWidget::refreshSpeedUnit);
    connect(eventList_, &EventMenuWidget::itemSelected, this,
            qOverload<EventItem*>(&KorvexViewerMainDialog::playDBItem));
    connect(eventList_, &EventMenuWidget::itemVelsorSelected, this,
            qOverload<VelsorEventItem*>(&KorvexViewerMainDialog::playDBItem));
}

// Each base widget's rect() starts at 0,0, so each panel, a child of its base, fills its base
// exactly.
void KorvexViewerMainDialog::fitViews() {
    topMenu_->setGeometry(ui->TopMenuBaseWidget->rect());
    eventList_->setGeometry(ui->EventListBaseWidget->rect());
    controls_->setGeometry(ui->ControlMenuBaseWidget->rect());
    panes_->setGeometry(ui->DisplayBaseWidget->rect());
    info_->setGeometry(ui->DisplayInfoBaseWidget->rect());
    timeline_->setGeometry(ui->TimeInfoBaseWidget->rect());
    graph_->setGeometry(ui->GPSDetailInfoBaseWidget->rect());
    gpsBar_->setGeometry(ui->GPSInfoBaseWidget->rect());
    mapButton_->setGeometry(ui->MapButtonBaseWidget->rect());
    map_->setGeometry(ui->MapBaseWidget->rect());
    problemBanner_->placeIn(ui->DisplayBaseWidget->rect());
}

void KorvexViewerMainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitViews();
}

bool KorvexViewerMainDialog::eventFilter(QObject* watched, QEvent* event) {
    // Escape would close the dialog; no key does anything on the window itself.
    if (watched == this && event->type() == QEvent::KeyPress)
        return true;
    // Any other object watched here is one of the base widgets; a resize of any one of them refits
    // all panels.
    if (watched != this && event->type() == QEvent::Resize)
        fitViews();
    // Other events, and resizes after the refit, go on to QDialog's filter.
    return QDialog::eventFilter(watched, event);
}

// ---- Layout slots ---------------------------------------------------------------------------

void KorvexViewerMainDialog::changeLayout1X1_1() {
    // The first argument selects the layout mode (0 for one pane, then 1 to 3 for the 2X1, 2X2 and
    // 3X3 slots). The second is the zero-based selected index; for example, changeLayout1X1_3
    // passes 0, 2.
    panes_->setLayout(0, 0);
}
void KorvexViewerMainDialog::changeLayout1X1_2() {
    panes_->setLayout(0, 1);
}
void KorvexViewerMainDialog::changeLayout1X1_3() {
    panes_->setLayout(0, 2);
}
void KorvexViewerMainDialog::changeLayout1X1_4() {
    panes_->setLayout(0, 3);
}
void KorvexViewerMainDialog::changeLayout1X1_5() {
    panes_->setLayout(0, 4);
}
void KorvexViewerMainDialog::changeLayout1X1_6() {
    panes_->setLayout(0, 5);
}
void KorvexViewerMainDialog::changeLayout1X1_7() {
    panes_->setLayout(0, 6);
}
void KorvexViewerMainDialog::changeLayout1X1_8() {
    panes_->setLayout(0, 7);
}
void KorvexViewerMainDialog::changeLayout2X1() {
    panes_->setLayout(1, 0);
}
void KorvexViewerMainDialog::changeLayout2X2() {
    panes_->setLayout(2, 0);
}
void KorvexViewerMainDialog::changeLayout3X3() {
    panes_->setLayout(3, 0);
}

void KorvexViewerMainDialog::closeEvent(QCloseEvent* event) {
    // The destructor calls deleteThreads again; by then session_ is null, so that call returns at
    // once.
    deleteThreads();
    QDialog::closeEvent(event);
}

void KorvexViewerMainDialog::deleteThreads() {
    if (!session_)
        return;
    // The threads stop before queued frames are flushed, so no new frames are posted afterwards.
    session_->stopAll();
    // Pictures already on their way belong to the grid, which frees them once delivered.
    QCoreApplication::sendPostedEvents(panes_, QEvent::MetaCall);
    // Resetting here makes session() return null from now on.
    session_.reset();
}

} // namespace korvex
