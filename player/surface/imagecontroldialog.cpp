/*
 * Keeps one mirror flag per channel in the pop-up and edits the current channel's flag through the
 * check box. The caller chooses the channel, fills the box with setCheckBoxFromFlag and then shows
 * the pop-up. Every toggle, state change or click hides it and writes the box back, emitting
 * mirrorFlagChanged only when the stored value changes.
 */
#include "imagecontroldialog.h"

#include "ui_imagecontroldialog.h"

#include <QMouseEvent>
#include <QSignalBlocker>

namespace korvex {

namespace {

bool validChannel(int channel) {
    return channel >= 0 && channel < imagecontroldialog::kChannels;
}

} // namespace

imagecontroldialog::imagecontroldialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::imagecontroldialog) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setModal(false);
    // setupUi also connects on_checkMirror_stateChanged by name, so one click stores twice; the
    // second call finds the flag equal and emits nothing.
    connect(ui->checkMirror, &QCheckBox::toggled, this, &imagecontroldialog::on_checkBox_toggled);
}

imagecontroldialog::~imagecontroldialog() {
    delete ui;
}

int imagecontroldialog::mirrorFlag(int channel) const {
    return validChannel(channel) ? mirror_[channel] : 0;
}

void imagecontroldialog::setMirrorFlag(int channel, int flag) {
    // Any nonzero flag is stored as 1.
    if (validChannel(channel))
        mirror_[channel] = flag != 0 ? 1 : 0;
}

void imagecontroldialog::setChannel(int channel) {
    channel_ = channel;
}

// Filling the box is not a user's choice: with its signals live, showing a channel whose
// flag differs from the box would close the pop-up the moment it opens.
void imagecontroldialog::setCheckBoxFromFlag(int channel) {
    const QSignalBlocker blocker(ui->checkMirror);
    ui->checkMirror->setChecked(mirrorFlag(channel) != 0);
}

void imagecontroldialog::on_checkBox_toggled(bool checked) {
    emit ctrlToogled(checked);
    storeCheckBoxAndClose();
}

void imagecontroldialog::mousePressEvent(QMouseEvent* event) {
    storeCheckBoxAndClose();
    QDialog::mousePressEvent(event);
}

void imagecontroldialog::on_checkMirror_stateChanged(int) {
    storeCheckBoxAndClose();
}

void imagecontroldialog::storeCheckBoxAndClose() {
    // The pop-up hides first, so it closes even for an out-of-range channel.
    hide();
    if (!validChannel(channel_))
        return;
    const int flag = ui->checkMirror->isChecked() ? 1 : 0;
    if (mirror_[channel_] == flag)
        return;
    mirror_[channel_] = flag;
    emit mirrorFlagChanged(channel_, flag);
}

} // namespace korvex
