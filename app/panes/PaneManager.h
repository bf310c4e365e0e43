// The grid of video panes inside the main window: up to nine channels in one of four layouts,
// with the selection frame, the single-pane toggle on double click and the mirror pop-up on
// right click. Every presented picture arrives here and goes to its channel's surface.
#pragma once

#include "ChannelTable.h"
#include "PaneGeometry.h"

#include <QPoint>
#include <QWidget>

#include <array>

class QMouseEvent;

namespace korvex {

class BackgroundPane;
class FrameReadouts;
class KorvexGLWidget;
class MirrorSettings;
class Pane;
class PaneControls;
class imagecontroldialog;
struct H26xFrameItem;

class PaneManager : public QWidget {
    Q_OBJECT

public:
    explicit PaneManager(QWidget* parent = nullptr);
    ~PaneManager() override;

    // Collaborators above the grid; each may stay unset (nothing is updated then). They must
    // outlive the grid or be unset first.
    void setFrameReadouts(FrameReadouts* readouts) { readouts_ = readouts; }
    void setControls(PaneControls* controls) { controls_ = controls; }
    // Loads the stored mirror choices into the pop-up and keeps later choices there.
    void setMirrorSettings(MirrorSettings* settings);
    // Re-reads the stored mirror choices (after the setup dialog changed them).
    void reloadMirrorSettings();

    // Rebuilds the nine panes for `slotCount` slots (1, 2, 4 or 9) from the channel list
    // (entry i: the channel shown in slot i and its picture size, padded to the slot count)
    // and switches to the layout that suits the slot count.
    void setChannels(int slotCount, const ChannelTable& channels);
    // Mode 0 shows pane `index` alone; mode 1 in mode 1 moves on to the next pair.
    void setLayout(int mode, int index);

    int layoutMode() const { return mode_; }
    int previousMode() const { return previousMode_; }
    int selectedIndex() const { return selected_; }
    int slotCount() const { return slotCount_; }
    KorvexGLWidget* selectedSurface() const;
    KorvexGLWidget* surface(int pane) const;
    Pane* pane(int index) const;
    BackgroundPane* backgroundPane(int index) const;
    int mirrorFlag(int channel) const;
    bool pictureSeen(int channel) const;
    imagecontroldialog* mirrorPopup() const { return popup_; }
    // Rectangles of the last geometry pass (inclusive corners).
    QRect paneRect(int index) const;
    QRect frameRect() const { return geometry_.frame; }

signals:
    // The layout or the selected pane changed (mode as layoutMode(), pane as selectedIndex()).
    void layoutChanged(int mode, int selected);

public slots:
    void paneDoubleClicked(int paneIndex);
    void paneClicked(int paneIndex, QMouseEvent* event, QPoint globalPos);
    // Owns `item` from here on (see H26xFrameItem's contract).
    void decodedFrame(H26xFrameItem* item);
    void mousePressEvent(QMouseEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void deletePanes();
    void applyGeometry();
    void updateReadouts(const H26xFrameItem& item);
    void showSelectionSettings();
    // Emits layoutChanged when the layout or selection differs from what was last announced.
    void announceLayout();
    bool validPane(int index) const { return index >= 0 && index < kPaneSlots; }

    // Every field is used on the interface thread only; the decode thread learns the layout
    // from layoutChanged (through the playback session), never from these.
    imagecontroldialog* popup_;
    int mode_ = kLayoutSingle;
    int previousMode_ = kLayoutSingle;
    int defaultMode_ = kLayoutSingle;
    int selected_ = 0;
    int announcedMode_ = -1;
    int announcedSelected_ = -1;
    int slotCount_ = kPaneSlots;
    std::array<Pane*, kPaneSlots> panes_{};
    std::array<BackgroundPane*, kPaneSlots> backgrounds_{};
    PaneGeometry geometry_;
    std::array<int, kPaneSlots> pictureSeen_{};

    FrameReadouts* readouts_ = nullptr;
    PaneControls* controls_ = nullptr;
    MirrorSettings* mirrorSettings_ = nullptr;
};

} // namespace korvex
