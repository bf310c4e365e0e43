// The small pop-up that switches mirroring per channel. The pane grid opens it for a channel
// on a right click; the check box edits that channel's flag and any choice closes it.
#pragma once

#include <QDialog>

#include <array>

class QMouseEvent;

namespace Ui {
class imagecontroldialog;
}

namespace korvex {

class imagecontroldialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kChannels = 9;

    explicit imagecontroldialog(QWidget* parent = nullptr);
    ~imagecontroldialog() override;

    // 0 or 1; 0 for a channel outside 0..8.
    int mirrorFlag(int channel) const;
    // Sets a flag without touching the check box (used to restore saved settings).
    void setMirrorFlag(int channel, int flag);
    int channel() const { return channel_; }
    // Chooses the channel whose flag the check box edits.
    void setChannel(int channel);
    // Shows the channel's flag in the check box without treating it as a user choice.
    void setCheckBoxFromFlag(int channel);

    // Emits ctrlToogled(checked), then stores the check box state and closes the pop-up.
    // Called on every toggle of the check box. Not a slot: no child is named "checkBox",
    // and the by-name connection would warn about the missing sender.
    void on_checkBox_toggled(bool checked);

signals:
    void ctrlToogled(bool checked);
    // A stored flag changed value through the check box.
    void mirrorFlagChanged(int channel, int flag);

public slots:
    // A click anywhere on the pop-up stores the check box state and closes it.
    void mousePressEvent(QMouseEvent* event) override;
    void on_checkMirror_stateChanged(int state);

private:
    void storeCheckBoxAndClose();

    Ui::imagecontroldialog* ui;
    int channel_ = 0;
    std::array<int, kChannels> mirror_{};
};

} // namespace korvex
