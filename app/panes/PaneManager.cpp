/*
 * Owns a pane widget and a background widget for each of the nine slots, rebuilt by setChannels,
 * and places them through computePaneGeometry on every resize, layout change and paint. Clicks and
 * double clicks from either widget of a slot come to the same slots here, which move the
 * selection, toggle the single-pane view or open the mirror pop-up. Decoded pictures reach
 * decodedFrame, which hands each to its channel's surface, hides that slot's background and, for
 * channel 0 or the pane shown alone, feeds the readouts. layoutChanged is emitted only when mode
 * or selection differ from the last announcement.
 */
#include "PaneManager.h"

#include "BackgroundPane.h"
#include "FrameItem.h"
#include "FrameReadouts.h"
#include "KorvexGLWidget.h"
#include "MirrorSettings.h"
#include "Pane.h"
#include "PaneControls.h"
#include "imagecontroldialog.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace korvex {

namespace {

// Chooses the layout for a slot count: 2 gives the pair, 3 or 4 the 2 x 2 grid, 9 the 3 x 3 grid,
// and 1 or any other count the single pane.
int defaultModeFor(int slotCount) {
    switch (slotCount) {
    case 2:
        return kLayoutPair;
    case 3:
    case 4:
        return kLayoutGrid2;
    case 9:
        // Five to eight channels: all of them at once, as the top menu marks 3 x 3 for them.
        return kLayoutGrid3;
    default:
        return kLayoutSingle;
    }
}

// Two-pixel solid pen with flat ends, used for the white separators and frame and for the red
// selection frame.
QPen gridPen(const QColor& colour) {
    return QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

} // namespace

// A choice made in the pop-up is stored only once mirror settings are set; until then it stays in
// the pop-up alone.
PaneManager::PaneManager(QWidget* parent) : QWidget(parent), popup_(new imagecontroldialog(this)) {
    connect(popup_, &imagecontroldialog::mirrorFlagChanged, this, [this](int channel, int flag) {
        if (mirrorSettings_ != nullptr)
            mirrorSettings_->setMirrored(channel, flag != 0);
    });
}

PaneManager::~PaneManager() = default;

void PaneManager::setMirrorSettings(MirrorSettings* settings) {
    mirrorSettings_ = settings;
    reloadMirrorSettings();
}

// Copies each channel's stored flag into the pop-up as 1 or 0; with no settings object set, the
// pop-up keeps its current flags.
void PaneManager::reloadMirrorSettings() {
    if (mirrorSettings_ == nullptr)
        return;
    for (int channel = 0; channel < imagecontroldialog::kChannels; ++channel)
        popup_->setMirrorFlag(channel, mirrorSettings_->isMirrored(channel) ? 1 : 0);
}

// Deletes both widgets of every slot and nulls the pointers, so setChannels can rebuild from
// scratch and the accessors return null until then.
void PaneManager::deletePanes() {
    for (int i = 0; i < kPaneSlots; ++i) {
        delete panes_[i];
        panes_[i] = nullptr;
        delete backgrounds_[i];
        backgrounds_[i] = nullptr;
    }
}

// Each rebuild resets the mode and the saved previous mode to the slot count's default, so a later
// double click leaves the single view for that default; it also forgets which channels have shown
// a picture. The slot count is clamped to 0..9, so 12 becomes 9.
void PaneManager::setChannels(int slotCount, const ChannelTable& channels) {
    deletePanes();
    slotCount_ = std::clamp(slotCount, 0, kPaneSlots);
    defaultMode_ = defaultModeFor(slotCount_);
    mode_ = defaultMode_;
    previousMode_ = defaultMode_;
    // A selection from a larger channel set would point at a slot that no longer exists.
    if (selected_ >= slotCount_)
        selected_ = 0;
    pictureSeen_.fill(0);
    for (int i = 0; i < kPaneSlots; ++i) {
        // Slots past the slot count or the channel list still get widgets, numbered by slot with a
        // 0 x 0 picture, so no pointer stays null after this loop; the geometry keeps those slots
        // out of view.
        ChannelInfo entry{i, 0, 0};
        if (i < slotCount_ && i < static_cast<int>(channels.size()))
            entry = channels[static_cast<size_t>(i)];
        panes_[i] = new Pane(entry.number, entry.width, entry.height, this);
        backgrounds_[i] = new BackgroundPane(entry.number, this);
        KorvexGLWidget* surface = panes_[i]->surface();
        connect(surface, &KorvexGLWidget::doubleClicked, this, &PaneManager::paneDoubleClicked);
        connect(surface, &KorvexGLWidget::clicked, this, &PaneManager::paneClicked);
        connect(backgrounds_[i], &BackgroundPane::doubleClicked, this,
                &PaneManager::paneDoubleClicked);
        connect(backgrounds_[i], &BackgroundPane::clicked, this, &PaneManager::paneClicked);
        // Every widget starts hidden; applyGeometry shows only those the layout places.
        panes_[i]->hide();
        backgrounds_[i]->hide();
    }
    applyGeometry();
    update();
    announceLayout();
}

void PaneManager::announceLayout() {
    // The announced values start at -1, so the first call after construction always emits.
    if (mode_ == announcedMode_ && selected_ == announcedSelected_)
        return;
    announcedMode_ = mode_;
    announcedSelected_ = selected_;
    emit layoutChanged(mode_, selected_);
}

// Out-of-range modes are ignored. Mode 0 takes index, or 0 when it is out of range; asking for the
// pair layout while already in it moves to the next pair and wraps, so selected 3 gives 4, and
// with 4 slots that 4 becomes 0. Other modes keep the selection, and the saved previous mode is
// left as it was.
void PaneManager::setLayout(int mode, int index) {
    if (mode < kLayoutSingle || mode > kLayoutGrid3)
        return;
    if (mode == kLayoutSingle) {
        selected_ = index >= 0 && index < slotCount_ ? index : 0;
    } else if (mode == kLayoutPair && mode_ == kLayoutPair) {
        selected_ = (selected_ + 2) / 2 * 2;
        if (selected_ >= slotCount_)
            selected_ = 0;
    }
    mode_ = mode;
    applyGeometry();
    update();
    announceLayout();
}

KorvexGLWidget* PaneManager::selectedSurface() const {
    return surface(selected_);
}

KorvexGLWidget* PaneManager::surface(int index) const {
    return validPane(index) && panes_[index] != nullptr ? panes_[index]->surface() : nullptr;
}

Pane* PaneManager::pane(int index) const {
    return validPane(index) ? panes_[index] : nullptr;
}

BackgroundPane* PaneManager::backgroundPane(int index) const {
    return validPane(index) ? backgrounds_[index] : nullptr;
}

int PaneManager::mirrorFlag(int channel) const {
    return popup_->mirrorFlag(channel);
}

bool PaneManager::pictureSeen(int channel) const {
    return validPane(channel) && pictureSeen_[channel] != 0;
}

QRect PaneManager::paneRect(int index) const {
    return validPane(index) ? geometry_.panes[index] : QRect();
}

// Runs on every layout change and every paint, so it only touches what changed: hiding and
// showing widgets from inside a paint would otherwise schedule the next paint for ever.
void PaneManager::applyGeometry() {
    geometry_ = computePaneGeometry(mode_, selected_, slotCount_, width(), height());
    std::array<bool, kPaneSlots> shown{};
    for (int index : geometry_.shown)
        shown[index] = true;
    for (int i = 0; i < kPaneSlots; ++i) {
        Pane* p = panes_[i];
        BackgroundPane* background = backgrounds_[i];
        if (p == nullptr || background == nullptr)
            continue;
        // An empty rectangle, for a slot the layout does not place, leaves the widgets where they
        // were; the visibility step below hides them instead.
        if (!geometry_.panes[i].isNull() && p->geometry() != geometry_.panes[i]) {
            p->setGeometry(geometry_.panes[i]);
            background->setGeometry(geometry_.panes[i]);
        }
        // The background covers the pane only while its slot is shown and no picture has reached
        // it; raising it keeps it above the slot's video surface.
        const bool showBackground = shown[i] && !background->pictureShown();
        if (p->isVisible() != shown[i])
            p->setVisible(shown[i]);
        if (background->isVisible() != showBackground) {
            background->setVisible(showBackground);
            if (showBackground)
                background->raise();
        }
    }
}

void PaneManager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyGeometry();
}

void PaneManager::paintEvent(QPaintEvent*) {
    // Geometry is refreshed first so the lines and frames drawn match the current size; the red
    // selection frame is drawn last, over the white frame.
    applyGeometry();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(gridPen(Qt::white));
    for (const QLine& line : geometry_.gridLines)
        painter.drawLine(line);
    painter.drawRect(geometry_.frame);
    painter.setPen(gridPen(Qt::red));
    painter.drawRect(paneRect(selected_));
}

void PaneManager::decodedFrame(H26xFrameItem* item) {
    // The owning pointer frees the picture on each early return below; release() hands it to the
    // surface only at the end.
    H26xFrameItemPtr owned(item);
    if (!owned)
        return;
    const int channel = owned->header.channel;
    if (channel >= slotCount_ || panes_[channel] == nullptr)
        return; // no pane for it: the picture is dropped
    // The readouts follow channel 0, or the selected channel while it is shown alone.
    if (channel == 0 || (mode_ == kLayoutSingle && channel == selected_))
        updateReadouts(*owned);
    panes_[channel]->surface()->updateView(owned.release(), mirrorFlag(channel));
    // Marking the background keeps applyGeometry from showing it again on later passes.
    backgrounds_[channel]->setPictureShown(true);
    backgrounds_[channel]->hide();
    pictureSeen_[channel] = 1;
}

void PaneManager::updateReadouts(const H26xFrameItem& item) {
    if (readouts_ == nullptr)
        return;
    // The readouts combine this frame's recording index and time with the render thread's latest
    // GPS fix, not with a fix tied to this frame.
    GpsFix fix = readouts_->latestGpsFix();
    readouts_->showFrameInfo(item, readouts_->playbackVolume());
    readouts_->showTimelineTime(item.header.owner, item.header.sec, item.header.usec);
    readouts_->showGraphTime(item.header.owner, item.header.sec, item.header.usec);
    fix.status = 'A';
    readouts_->showSpeed(fix.speedKmh);
    readouts_->showPosition(fix.latitude, fix.longitude, fix.course);
    readouts_->setMapPosition(fix.longitude, fix.latitude);
}

// A double click toggles: in the single view it returns to the saved previous mode with the same
// selection; otherwise it saves the current mode and shows the clicked pane alone, or pane 0 when
// the index is out of range.
void PaneManager::paneDoubleClicked(int paneIndex) {
    popup_->hide();
    if (mode_ == kLayoutSingle) {
        setLayout(previousMode_, selected_);
    } else {
        selected_ = paneIndex >= 0 && paneIndex < slotCount_ ? paneIndex : 0;
        previousMode_ = mode_;
        mode_ = kLayoutSingle;
        applyGeometry();
        update();
    }
    announceLayout();
    // The layout buttons are updated here so their check marks match the layout a double click
    // chose.
    if (controls_ != nullptr)
        controls_->markLayoutButton(slotCount_, selected_, mode_);
}

void PaneManager::paneClicked(int paneIndex, QMouseEvent* event, QPoint globalPos) {
    // Only a right press reported with its event, which background panes never send, opens the
    // pop-up, for that pane's channel at the press's global position and modal to the application.
    if (event != nullptr && event->button() == Qt::RightButton) {
        popup_->setChannel(paneIndex);
        popup_->setWindowFlags(popup_->windowFlags() | Qt::WindowCloseButtonHint);
        popup_->setWindowModality(Qt::ApplicationModal);
        popup_->setModal(true);
        popup_->move(globalPos);
        popup_->setCheckBoxFromFlag(paneIndex);
        popup_->show();
        popup_->raise();
        popup_->activateWindow();
        popup_->setFocus();
    }
    // A click on the already selected pane changes nothing; a new selection loads its brightness,
    // contrast and zoom into the controls, repaints the red frame and announces the change.
    if (paneIndex != selected_ && paneIndex >= 0 && paneIndex < slotCount_) {
        selected_ = paneIndex;
        showSelectionSettings();
        update();
        announceLayout();
    }
}

void PaneManager::showSelectionSettings() {
    const KorvexGLWidget* surface = selectedSurface();
    if (controls_ == nullptr || surface == nullptr)
        return;
    // Factors become slider positions by multiplying by 128 and rounding, so a factor of 1.0 puts
    // the slider at 128.
    controls_->setBrightnessSilently(qRound(surface->brightnessFactor * 128));
    controls_->setContrastSilently(qRound(surface->contrastFactor * 128));
    controls_->setZoom(surface->zoomFactor());
}

// A press on the grid itself, outside any pane widget, closes the pop-up.
void PaneManager::mousePressEvent(QMouseEvent*) {
    qDebug("KorvexViewerMainDialog::mousePressEvent");
    popup_->hide();
}

} // namespace korvex
