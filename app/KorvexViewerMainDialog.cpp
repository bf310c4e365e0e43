#include "KorvexViewerMainDialog.h"

#include "ChannelList.h"
#include "ConfigPaths.h"
#include "ControlMenuWidget.h"
#include "DecodeThread.h"
#include "DeviceSettingsStore.h"
#include "DisplayInfoWidget.h"
#include "EventItems.h"
#include "EventListFilling.h"
#include "EventMenuWidget.h"
#include "GPSMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "KorvexGLWidget.h"
#include "MapButtonWidget.h"
#include "MapTileSettings.h"
#include "MapWidget.h"
#include "MediaLocator.h"
#include "MediaOpener.h"
#include "PaneManager.h"
#include "PasswordDialog.h"
#include "ReadThread.h"
#include "Reader.h"
#include "RenderThread.h"
#include "TimeDisplayWidget.h"
#include "TopMenuWidget.h"

#include "ui_KorvexViewerMainDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace korvex {

namespace {
constexpr int kConfigBlockBytes = 19008;
constexpr int kConfigVariant = 4;
constexpr int kForward = 0;
constexpr int kReverse = 5;
} // namespace

KorvexViewerMainDialog* KorvexViewerMainDialog::instance_ = nullptr;

KorvexViewerMainDialog::KorvexViewerMainDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint),
      ui(std::make_unique<Ui::KorvexViewerMainDialog>()), configBlock_(kConfigBlockBytes, 0),
      mirrorSettings_(viewerSettings_) {
    ui->setupUi(this);
    config::loadDeviceSettings(deviceSettings_, configBlock_.data(), QString());
    config::initViewerSettings(viewerSettings_);
    (void)kConfigVariant; // the loader falls back to the local copy of this variant

    reader_ = std::make_unique<Reader>();
    reader_->setPasswordPrompt(PasswordDialog::prompt(this));
    instance_ = this;

    panes_ = new PaneManager(ui->DisplayBaseWidget);
    panes_->setFrameReadouts(this);
    panes_->setControls(this);
    panes_->setMirrorSettings(&mirrorSettings_);

    topMenu_ = new TopMenuWidget(this, ui->TopMenuBaseWidget);
    eventList_ = new EventMenuWidget(ui->EventListBaseWidget);
    controls_ = new ControlMenuWidget(this, this, ui->ControlMenuBaseWidget);
    createTelemetryViews();

    read_ = std::make_unique<player::ReadThread>(reader_.get());
    read_->setChannelTableHost(this);
    decode_ = std::make_unique<player::DecodeThread>(read_.get());
    decode_->setPaneLayoutHost(this);
    reader_->setMediaKind(mediaKind_);
    render_ = std::make_unique<player::RenderThread>(decode_.get());
    connect(render_.get(), &player::RenderThread::decodedFrame, panes_, &PaneManager::decodedFrame);
    render_->setMediaKind(mediaKind_);
    render_->resetAudioCounters();
    // The slider starts where the sound actually is, without changing it.
    timeline_->setVolumeSilently(playbackVolume());

    installEventFilter(this);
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
    map_ = new MapWidget(loadMapTileSettings(config::configIniPath()), ui->MapBaseWidget);
    mapButton_ = new MapButtonWidget(this, gpsBar_, map_, ui->MapButtonBaseWidget);
}

KorvexViewerMainDialog::~KorvexViewerMainDialog() {
    eventList_->clearAllLists();
    reader_->reset();
    deleteThreads();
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
    if (instance_ == this)
        instance_ = nullptr;
}

// ---- Start-up -------------------------------------------------------------------------------

void KorvexViewerMainDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_)
        return; // restored from minimised: everything is already connected
    started_ = true;
    startUp();
}

void KorvexViewerMainDialog::startUp() {
    fitViews();
    connectViews();

    const FoundMedia found = findMedia(*reader_, searchRoots_.value_or(mountedMediaRoots()));
    mediaKind_ = found.kind;
    setMediaKindEverywhere(mediaKind_);
    if (found.found) {
        const OpenResult opened = openFoundMedia(*reader_, found);
        if (!opened.ok)
            qDebug("No media opened at %s: %s", qUtf8Printable(found.root),
                   qUtf8Printable(opened.message));
        mediaKind_ = opened.ok ? opened.kind : mediaKind_;
        setMediaKindEverywhere(mediaKind_);
    }
    fillEventList(*eventList_, *reader_);
    applyChannelList(channelTableOf(*reader_));
    eventList_->selectRow(0);
    toggleMap();

    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();

    if (!pathAfterStartUp_.isEmpty()) {
        const QString path = pathAfterStartUp_;
        pathAfterStartUp_.clear();
        if (!openDroppedPath(path))
            qDebug("Cannot open %s", qUtf8Printable(path));
    }
}

void KorvexViewerMainDialog::connectViews() {
    using Slot = void (KorvexViewerMainDialog::*)();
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
    connect(eventList_, &EventMenuWidget::itemSelected, this,
            qOverload<EventItem*>(&KorvexViewerMainDialog::playDBItem));
    connect(eventList_, &EventMenuWidget::itemVelsorSelected, this,
            qOverload<VelsorEventItem*>(&KorvexViewerMainDialog::playDBItem));
}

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
}

void KorvexViewerMainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitViews();
}

bool KorvexViewerMainDialog::eventFilter(QObject* watched, QEvent* event) {
    // Escape would close the dialog; no key does anything on the window itself.
    if (watched == this && event->type() == QEvent::KeyPress)
        return true;
    if (watched != this && event->type() == QEvent::Resize)
        fitViews();
    return QDialog::eventFilter(watched, event);
}

// ---- Layout slots ---------------------------------------------------------------------------

void KorvexViewerMainDialog::changeLayout1X1_1() {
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

// ---- Playing a catalogue entry --------------------------------------------------------------

void KorvexViewerMainDialog::playDBItem(EventItem* item) {
    if (item == nullptr)
        return;
    playCatalogueEntry(static_cast<int>(item->index), item->entry.filePath,
                       static_cast<int>(item->entry.slotNumber), item->entry.bankSerial,
                       item->entry.channelInfo);
}

void KorvexViewerMainDialog::playDBItem(VelsorEventItem* item) {
    if (item == nullptr)
        return;
    playCatalogueEntry(static_cast<int>(item->index), item->descriptor.path,
                       static_cast<int>(item->descriptor.sequence), item->block,
                       item->descriptor.channelCount());
}

void KorvexViewerMainDialog::playCatalogueEntry(int index, const QString& path, int sequence,
                                                uint32_t serial, int channelInfo) {
    direction_ = kForward;
    qDebug("[%s::%d]filepath:%s seq:%d bank_serial:%d ch_info:%d", "playDBItem", 1596,
           qUtf8Printable(path), sequence, static_cast<int>(serial), channelInfo);
    stopAllThreads();

    if (read_->prepare(index, false) < 0)
        qDebug("Cannot load catalogue entry %d", index);
    const int count = reader_->channelCount();
    if (mediaKind_ == kBankMedia) {
        const bool changed = count != channelCount_;
        const ChannelTable list = readerChannelList(*reader_);
        {
            QMutexLocker lock(&channelsMutex_);
            channels_ = list;
        }
        if (changed) {
            applyChannelList(channelTableOf(*reader_));
        }
    } else {
        QMutexLocker lock(&channelsMutex_);
        channels_.clear();
    }
    render_->resetAudioCounters();
    panes_->update();
    panes_->setGeometry(ui->DisplayBaseWidget->rect());

    panes_->show();
    refreshChannelList();
    startReadThread();
    reader_->setMediaKind(mediaKind_);
    decode_->setMediaKind(mediaKind_);
    if (decode_->initCodec(channelList()) != 0)
        qDebug("Cannot open the decoders of catalogue entry %d", index);
    // Decoding gets a second's head start, so the clock starts on a full queue.
    QThread::sleep(1);
    render_->setMediaKind(mediaKind_);
    render_->play();

    controls_->resetControls();
    render_->resetAudioCounters();
    topMenu_->update();
    panes_->update();
    const RecordingSpan span = loadedRecordingSpan();
    timeline_->setRecording(index, span.start, span.end);
    graph_->setRecording(index, span.start, span.end);
}

void KorvexViewerMainDialog::startReadThread() {
    AbandonedCalls waiting(interfaceCall_);
    read_->start();
}

void KorvexViewerMainDialog::stopReadThread() {
    AbandonedCalls waiting(interfaceCall_);
    read_->stop();
}

void KorvexViewerMainDialog::stopAllThreads() {
    render_->stop();
    decode_->stop();
    stopReadThread();
}

bool KorvexViewerMainDialog::hasMedia() const {
    return mediaKind_ == kRecordingMedia ? !reader_->recordingCatalogue().empty()
                                         : !reader_->bankCatalogue().empty();
}

// ---- Channel list ---------------------------------------------------------------------------

ChannelTable KorvexViewerMainDialog::channelList() const {
    QMutexLocker lock(&channelsMutex_);
    return channels_;
}

void KorvexViewerMainDialog::applyChannelList(const ChannelTable& channels) {
    const ChannelTable list = paddedChannelList(channels);
    {
        QMutexLocker lock(&channelsMutex_);
        channels_ = list;
    }
    channelCount_ = static_cast<int>(channels.size());
    panes_->setGeometry(ui->DisplayBaseWidget->rect());
    panes_->setChannels(paneSlotsFor(channelCount_), list);
    setChannelCountEverywhere(channelCount_);
}

void KorvexViewerMainDialog::setChannelCountEverywhere(int count) {
    read_->setChannelCount(count);
    render_->setChannelCount(count);
    decode_->setChannelCount(count);
}

void KorvexViewerMainDialog::setMediaKindEverywhere(int kind) {
    eventList_->setMediaKind(kind);
    reader_->setMediaKind(kind);
    read_->setMediaKind(kind);
    render_->setMediaKind(kind);
}

void KorvexViewerMainDialog::refreshChannelList() {
    if (mediaKind_ == kBankMedia)
        return;
    const ChannelTable loaded = channelTableOf(*reader_);
    if (sameChannelSizes(paddedChannelList(loaded), channelList()))
        return;
    applyChannelList(loaded);
    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();
    panes_->show();
}

ChannelTable KorvexViewerMainDialog::channelTable() const {
    ChannelTable list = channelList();
    list.resize(std::min<size_t>(list.size(), static_cast<size_t>(channelCount_)));
    return list;
}

void KorvexViewerMainDialog::rebuildChannels(const ChannelTable& channels) {
    const bool done = interfaceCall_.run([this, channels] {
        applyChannelList(channels);
        topMenu_->setChannelCount(channelCount_);
        controls_->resetControls();
        panes_->show();
        if (decode_->isRunning() && decode_->initCodec(channelList()) != 0)
            qDebug("Cannot open the decoders for %d channels", channelCount_);
    });
    if (!done)
        qDebug("Channel rebuild dropped: playback is being stopped");
}

// ---- Restarts -------------------------------------------------------------------------------

void KorvexViewerMainDialog::restartAtCurrentPosition(bool backward) {
    render_->stop();
    const RecordHeader key = render_->lastKeyFrameHeader();
    decode_->stop();
    refreshChannelList();
    reader_->setMediaKind(mediaKind_);
    read_->setMediaKind(mediaKind_);
    {
        AbandonedCalls waiting(interfaceCall_);
        if (backward)
            read_->startBackward(key.owner, key.serial, false);
        else
            read_->startForward(key.owner, key.serial, false);
    }
    decode_->setMediaKind(mediaKind_);
    decode_->initCodec(channelList());
    render_->setMediaKind(mediaKind_);
    if (backward)
        render_->playBack();
    else
        render_->play();
}

void KorvexViewerMainDialog::play() {
    if (!hasMedia())
        return;
    if (direction_ == kReverse)
        restartAtCurrentPosition(false);
    else
        render_->setMode(player::kModeForward);
    // Play after a pause carries on reading too.
    read_->resume();
    direction_ = kForward;
}

void KorvexViewerMainDialog::playBackward() {
    if (!hasMedia())
        return;
    if (direction_ == kForward)
        restartAtCurrentPosition(true);
    else
        render_->setMode(player::kModeReverse);
    read_->resume();
    direction_ = kReverse;
}

void KorvexViewerMainDialog::stepForward() {
    if (!hasMedia())
        return;
    if (direction_ == kReverse)
        restartAtCurrentPosition(false);
    read_->resume();
    render_->stepForward();
    direction_ = kForward;
}

void KorvexViewerMainDialog::stepBackward() {
    if (!hasMedia())
        return;
    if (direction_ == kForward)
        restartAtCurrentPosition(true);
    read_->resume();
    render_->stepBackward();
    direction_ = kReverse;
}

void KorvexViewerMainDialog::fastForward() {
    if (direction_ == kForward)
        render_->fastForward();
}

void KorvexViewerMainDialog::fastBackward() {
    if (direction_ == kReverse)
        render_->fastBackward();
}

void KorvexViewerMainDialog::pause() {
    render_->pause();
    read_->pause();
}

void KorvexViewerMainDialog::resume() {
    render_->setMode(direction_);
    read_->resume();
}

void KorvexViewerMainDialog::nextBank() {
    moveToBank(+1);
}

void KorvexViewerMainDialog::previousBank() {
    moveToBank(-1);
}

void KorvexViewerMainDialog::moveToBank(int step) {
    if (!hasMedia())
        return;
    render_->stop();
    const int index = render_->lastKeyFrameHeader().owner;
    qDebug("lastBankNum : %d", index);
    decode_->stop();
    const int entries =
        static_cast<int>(mediaKind_ == kRecordingMedia ? reader_->recordingCatalogue().size()
                                                       : reader_->bankCatalogue().size());
    // Past either end playback wraps round, as the read thread does on its own.
    const int target = ((index + step) % entries + entries) % entries;
    const bool backward = direction_ == kReverse;
    reader_->setMediaKind(mediaKind_);
    read_->setMediaKind(mediaKind_);
    {
        AbandonedCalls waiting(interfaceCall_);
        if (backward)
            read_->startBackward(target, 0, true);
        else
            read_->startForward(target, 0, true);
    }
    // The target's channels are known once it is loaded.
    refreshChannelList();
    decode_->setMediaKind(mediaKind_);
    decode_->initCodec(channelList());
    render_->setMediaKind(mediaKind_);
    if (backward)
        render_->playBack();
    else
        render_->play();
}

void KorvexViewerMainDialog::seekTo(int recordingIndex, int64_t seconds) {
    if (!read_->isRunning() || recordingIndex != read_->currentIndex())
        return;
    decode_->pause();
    decode_->clearQueues();
    render_->seekAudio();
    {
        AbandonedCalls waiting(interfaceCall_);
        read_->seekTo(seconds);
    }
    decode_->resume();
}

void KorvexViewerMainDialog::setPlaybackSpeed(double factor) {
    render_->setSpeedFactor(static_cast<float>(factor));
}

// ---- Opening media --------------------------------------------------------------------------

void KorvexViewerMainDialog::loadOpenedMedia(int kind) {
    mediaKind_ = kind;
    setMediaKindEverywhere(kind);
    fillEventList(*eventList_, *reader_);
    applyChannelList(channelTableOf(*reader_));
    qDebug("real max channel:%d", channelCount_);
    topMenu_->setChannelCount(channelCount_);
    controls_->resetControls();
    eventList_->selectRow(0);
    topMenu_->update();
    panes_->update();
}

void KorvexViewerMainDialog::openMediaPath(const QString& path) {
    if (path.isEmpty())
        return;
    // The reader is about to change under the threads.
    stopAllThreads();
    eventList_->clearAllLists();
    reader_->reset();
    const OpenResult opened = korvex::openMediaPath(*reader_, path);
    if (!opened.ok)
        qDebug("Cannot open %s: %s", qUtf8Printable(path), qUtf8Printable(opened.message));
    loadOpenedMedia(opened.ok ? opened.kind : mediaKind_);
}

void KorvexViewerMainDialog::openBackupArchive(const QString& path) {
    stopAllThreads();
    eventList_->clearAllLists();
    reader_->reset();
    const int count = reader_->openBackupFile(path);
    if (count <= 0)
        qDebug("Cannot open the archive %s", qUtf8Printable(path));
    loadOpenedMedia(kBankMedia);
}

bool KorvexViewerMainDialog::openDroppedPath(const QString& path) {
    const QFileInfo info(path);
    const bool mediaFile = path.contains(QLatin1String(".smb"), Qt::CaseInsensitive) ||
                           path.contains(QLatin1String(".mp4"), Qt::CaseInsensitive) ||
                           path.contains(QLatin1String(".mf2"), Qt::CaseInsensitive);
    if (!info.exists() || (!info.isDir() && !mediaFile))
        return false;
    // Opening replaces the reader's catalogue, which the threads read from.
    stopAllThreads();
    const OpenResult opened = korvex::openMediaPath(*reader_, path);
    if (!opened.ok) {
        qDebug("Cannot open %s: %s", qUtf8Printable(path), qUtf8Printable(opened.message));
        // A failed open may have emptied a catalogue: the list shows what is left.
        fillEventList(*eventList_, *reader_);
        return false;
    }
    loadOpenedMedia(opened.kind);
    return true;
}

void KorvexViewerMainDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void KorvexViewerMainDialog::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty() && openDroppedPath(path))
        event->acceptProposedAction();
}

QDateTime KorvexViewerMainDialog::firstRecordingTime() const {
    int64_t first = -1;
    if (mediaKind_ == kRecordingMedia) {
        for (const RecordingDescriptor& r : reader_->recordingCatalogue())
            first = first < 0 ? r.startEpoch() : std::min(first, r.startEpoch());
    } else {
        for (const BankEntry& b : reader_->bankCatalogue())
            first = first < 0 ? b.startTime : std::min(first, b.startTime);
    }
    return first < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(first);
}

QDateTime KorvexViewerMainDialog::lastRecordingTime() const {
    int64_t last = -1;
    if (mediaKind_ == kRecordingMedia) {
        for (const RecordingDescriptor& r : reader_->recordingCatalogue())
            last = std::max(last, r.endEpoch());
    } else {
        for (const BankEntry& b : reader_->bankCatalogue())
            last = std::max(last, b.endTime);
    }
    return last < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(last);
}

EventItem* KorvexViewerMainDialog::currentEventItem() {
    return mediaKind_ == kBankMedia ? eventList_->currentEventItem() : nullptr;
}

VelsorEventItem* KorvexViewerMainDialog::currentVelsorItem() {
    return mediaKind_ == kRecordingMedia ? eventList_->currentVelsorItem() : nullptr;
}

// ---- Window ---------------------------------------------------------------------------------

bool KorvexViewerMainDialog::isMapShown() const {
    return ui->MapBaseWidget->isVisible() || mapFloating_;
}

void KorvexViewerMainDialog::toggleMap() {
    // The layout hands the freed height to the event list and takes it back.
    ui->MapBaseWidget->setVisible(ui->MapBaseWidget->isHidden());
}

void KorvexViewerMainDialog::toggleFullScreen() {
    const bool mapShown = !ui->MapBaseWidget->isHidden();
    if (!fullScreen_) {
        if (mapShown) {
            // The map stays in view over the full-screen video.
            ui->MapBaseWidget->setParent(this, Qt::Window | Qt::WindowStaysOnTopHint);
            ui->MapBaseWidget->show();
            ui->MapBaseWidget->raise();
            mapFloating_ = true;
        }
        ui->EventBaseWidget->hide();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
    } else {
        ui->EventBaseWidget->show();
        if (mapFloating_) {
            ui->MapBaseWidget->setParent(ui->EventBaseWidget, Qt::Widget);
            ui->verticalLayout->addWidget(ui->MapBaseWidget);
            ui->MapBaseWidget->show();
            ui->MapBaseWidget->raise();
            mapFloating_ = false;
        }
        showNormal();
        setFixedSize(1280, 768);
    }
    fullScreen_ = !fullScreen_;
}

void KorvexViewerMainDialog::closeEvent(QCloseEvent* event) {
    deleteThreads();
    QDialog::closeEvent(event);
}

void KorvexViewerMainDialog::deleteThreads() {
    if (render_) {
        render_->stop();
        render_.reset();
        // Pictures already on their way belong to the grid, which frees them once delivered.
        QCoreApplication::sendPostedEvents(panes_, QEvent::MetaCall);
    }
    if (decode_) {
        decode_->stop();
        decode_.reset();
    }
    if (read_) {
        stopReadThread();
        read_.reset();
    }
}

// ---- Dialogs of later releases --------------------------------------------------------------

void KorvexViewerMainDialog::logUnavailable(const char* what) const {
    qDebug("The %s dialog is not available in this build", what);
}

void KorvexViewerMainDialog::runSetupDialog() {
    logUnavailable("setup");
}

void KorvexViewerMainDialog::runExportDialog(const ExportRange&) {
    logUnavailable("video export");
}

QString KorvexViewerMainDialog::runSmartBackupDialog() {
    logUnavailable("smart backup");
    return QString();
}

void KorvexViewerMainDialog::runCaptureDialog(const QString&) {
    logUnavailable("capture");
}

void KorvexViewerMainDialog::printCurrentPicture() {
    logUnavailable("print");
}

std::optional<int64_t> KorvexViewerMainDialog::shownFrameTime() const {
    const KorvexGLWidget* surface = panes_->surface(0);
    if (surface == nullptr || !surface->picture().hasPlanes())
        return std::nullopt;
    return static_cast<int64_t>(surface->captureSec());
}

bool KorvexViewerMainDialog::speedInKmh() const {
    if (mediaKind_ == kBankMedia)
        return deviceSettings_.boolValue(QStringLiteral("Event/Diaplay_KM"), true);
    return viewerSettings_.displayKm;
}

// ---- Selected pane and read-outs ------------------------------------------------------------

void KorvexViewerMainDialog::setSelectedFactor(float factor, bool brightness) {
    KorvexGLWidget* surface = panes_->selectedSurface();
    if (surface == nullptr)
        return;
    (brightness ? surface->brightnessFactor : surface->contrastFactor) = factor;
    surface->update();
}

void KorvexViewerMainDialog::setSelectedBrightness(float factor) {
    setSelectedFactor(factor, true);
}

void KorvexViewerMainDialog::setSelectedContrast(float factor) {
    setSelectedFactor(factor, false);
}

GpsFix KorvexViewerMainDialog::latestGpsFix() const {
    return render_ ? render_->gpsRecord() : GpsFix{};
}

int KorvexViewerMainDialog::playbackVolume() const {
    // The audio player keeps the mixer's 0..128 scale; the read-outs and the slider count to
    // 100. Rounding up undoes the player's truncation exactly.
    return render_ ? (render_->volume() * 100 + 127) / 128 : 0;
}

void KorvexViewerMainDialog::showFrameInfo(const H26xFrameItem& frame, int volume) {
    info_->showFrameInfo(frame, volume);
}

void KorvexViewerMainDialog::showTimelineTime(int recordingIndex, uint32_t sec, uint32_t usec) {
    timeline_->showTime(recordingIndex, sec, usec);
}

void KorvexViewerMainDialog::showGraphTime(int recordingIndex, uint32_t sec, uint32_t usec) {
    graph_->showTime(recordingIndex, sec, usec);
}

void KorvexViewerMainDialog::showPosition(double latitude, double longitude, double direction) {
    gpsBar_->showPosition(latitude, longitude, direction);
}

void KorvexViewerMainDialog::setMapPosition(double longitude, double latitude) {
    map_->setPosition(longitude, latitude);
}

void KorvexViewerMainDialog::setZoom(float factor) {
    info_->setZoom(factor);
}

// ---- Timeline and G-sensor graph ------------------------------------------------------------

void KorvexViewerMainDialog::setPlaybackVolume(int volume) {
    if (render_)
        render_->setVolume(volume);
}

float KorvexViewerMainDialog::zoomSelectedPane(PaneZoom change) {
    KorvexGLWidget* surface = panes_->selectedSurface();
    if (surface == nullptr)
        return 1.0f;
    switch (change) {
    case PaneZoom::In:
        surface->zoomIn();
        break;
    case PaneZoom::Reset:
        surface->setZoom(1.0f);
        break;
    case PaneZoom::Out:
        surface->zoomOut();
        break;
    }
    return surface->zoomFactor();
}

RecordingSpan KorvexViewerMainDialog::loadedRecordingSpan() const {
    if (!read_)
        return {};
    return {read_->unitStartTime(), read_->unitEndTime()};
}

void KorvexViewerMainDialog::selectEventRow(int row) {
    eventList_->selectRow(row);
}

std::vector<TelemetrySample> KorvexViewerMainDialog::gsensorSamples() const {
    return reader_->gsensorSamples();
}

void KorvexViewerMainDialog::showSpeed(int kmh) {
    controls_->showSpeed(kmh);
}

void KorvexViewerMainDialog::markLayoutButton(int slotCount, int selected, int mode) {
    topMenu_->markLayoutButton(slotCount, selected, mode);
}

void KorvexViewerMainDialog::setBrightnessSilently(int value) {
    controls_->setBrightnessSilently(value);
}

void KorvexViewerMainDialog::setContrastSilently(int value) {
    controls_->setContrastSilently(value);
}

int KorvexViewerMainDialog::layoutMode() const {
    return panes_->layoutMode();
}

int KorvexViewerMainDialog::selectedPane() const {
    return panes_->selectedIndex();
}

void KorvexViewerMainDialog::decodingTooSlow(int channelCount) {
    QMetaObject::invokeMethod(
        this,
        [this, channelCount] {
            topMenu_->markLayoutButton(channelCount, 0, TopMenuWidget::kSinglePane);
            emit topMenu_->layoutButtons()[0]->clicked(false);
        },
        Qt::QueuedConnection);
}

} // namespace korvex
