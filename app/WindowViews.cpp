// The window's own chrome (map panel, full screen) and what it tells the panels: the selected
// pane's picture settings, the read-outs of each presented picture, the timeline and graph.
#include "KorvexViewerMainDialog.h"

#include "ControlMenuWidget.h"
#include "DeviceSettingsStore.h"
#include "DisplayInfoWidget.h"
#include "EventMenuWidget.h"
#include "GPSMenuWidget.h"
#include "GpsDetailInfoWidget.h"
#include "KorvexGLWidget.h"
#include "MapWidget.h"
#include "PaneManager.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "TimeDisplayWidget.h"
#include "TopMenuWidget.h"

#include "ui_KorvexViewerMainDialog.h"

#include <QPushButton>

#include <cstring>

namespace korvex {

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
    const GpsFix fix = session_ ? session_->renderThread().gpsRecord() : GpsFix{};
    const bool previousCard =
        previousCardFix_ && std::memcmp(&*previousCardFix_, &fix, sizeof fix) == 0;
    // Between two fixes (or while the receiver has none) the read-outs keep the last position
    // they showed rather than dropping to zero.
    if (fix.status == 'A' && !previousCard) {
        lastValidFix_ = fix;
        return fix;
    }
    return lastValidFix_.value_or(GpsFix{});
}

int KorvexViewerMainDialog::playbackVolume() const {
    // The audio player keeps the mixer's 0..128 scale; the read-outs and the slider count to
    // 100. Rounding up undoes the player's truncation exactly.
    return session_ ? (session_->renderThread().volume() * 100 + 127) / 128 : 0;
}

void KorvexViewerMainDialog::showFrameInfo(const H26xFrameItem& frame, int volume) {
    // The recorder's clock turned into UTC, shown in the card's zone.
    const RecorderClock clock(mediaKind_, cardZone_);
    const int64_t utcMs = clock.utcMs(int64_t(frame.header.sec) * 1000);
    info_->showFrameTime(QDateTime::fromMSecsSinceEpoch(utcMs, cardZone_.zone), frame.header.usec,
                         volume);
}

void KorvexViewerMainDialog::showCardTimeZone() {
    cardZone_ = cardTimeZone(*reader_);
    const bool card = cardZone_.source == CardTimeZone::Source::Card;
    info_->setZoneLabel(
        card ? cardZone_.label : QStringLiteral("%1 (this computer)").arg(cardZone_.label),
        card ? QStringLiteral("Times are shown in the card's time zone setting, %1.")
                   .arg(cardZone_.label)
             : QStringLiteral("The card has no time zone setting; times are shown in this "
                              "computer's zone, %1.")
                   .arg(cardZone_.label));
}

void KorvexViewerMainDialog::clearCardReadouts() {
    lastValidFix_.reset();
    if (session_)
        previousCardFix_ = session_->renderThread().gpsRecord();
    info_->clear();
    timeline_->clear();
    graph_->clear();
    gpsBar_->clear();
    map_->clearMarker();
    controls_->resetControls();
}

void KorvexViewerMainDialog::showTimelineTime(int recordingIndex, uint32_t sec, uint32_t usec) {
    timeline_->showTime(recordingIndex, sec, usec);
}

void KorvexViewerMainDialog::showGraphTime(int recordingIndex, uint32_t sec, uint32_t usec) {
    graph_->showTime(recordingIndex, sec, usec);
}

// Until the card gave a valid fix there is no position to show: the read-outs stay empty and
// the map stays where it is instead of jumping to 0°, 0°.
void KorvexViewerMainDialog::showPosition(double latitude, double longitude, double direction) {
    if (lastValidFix_)
        gpsBar_->showPosition(latitude, longitude, direction);
}

void KorvexViewerMainDialog::setMapPosition(double longitude, double latitude) {
    if (lastValidFix_)
        map_->setPosition(longitude, latitude);
}

void KorvexViewerMainDialog::setZoom(float factor) {
    info_->setZoom(factor);
}

// ---- Timeline and G-sensor graph ------------------------------------------------------------

void KorvexViewerMainDialog::setPlaybackVolume(int volume) {
    if (session_)
        session_->renderThread().setVolume(volume);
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
    if (!session_)
        return {};
    return {session_->unitStartTime(), session_->unitEndTime()};
}

void KorvexViewerMainDialog::selectEventRow(int row) {
    eventList_->selectRow(row);
}

std::vector<TelemetrySample> KorvexViewerMainDialog::gsensorSamples() const {
    return reader_->gsensorSamples();
}

void KorvexViewerMainDialog::showSpeed(int kmh) {
    if (lastValidFix_)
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

} // namespace korvex
