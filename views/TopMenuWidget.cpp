/*
 * Connects the top bar's buttons to the window's ViewerOperations and keeps the eleven layout
 * buttons in step with the channel count. setChannelCount chooses which layout buttons are visible
 * and checks the one that fits. Each layout click slot passes the stored channel count to
 * markLayoutButton, which leaves one button checked. The dialog slots pause playback, run a modal
 * dialog and resume. Open and smart backup instead stop all threads and open new media without
 * calling resume. Slots that need operations_ return early when it is null.
 */
#include "TopMenuWidget.h"

#include "ui_TopMenuWidget.h"

#include "EventItems.h"
#include "MediaChooser.h"
#include "ViewerOperations.h"
#include "ViewerResources.h"

#include <QDateTime>
#include <QDebug>

namespace korvex {

namespace {

// Indexes into layoutButtons_: 0-7 are the single panes, and the three grid buttons follow in the
// order the constructor fills the array.
constexpr int kSinglePaneButtons = 8;
constexpr int kButton2X1 = 8;
constexpr int kButton2X2 = 9;
constexpr int kButton3X3 = 10;

// Builds the default base name of export and capture files from the local time of
// `secondsSinceEpoch`; with the year first, names sort in time order.
QString fileTimeText(int64_t secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// The grid button that shows `channels` channels at once; -1 when a single pane does.
int gridButtonFor(int channels) {
    // Example: gridButtonFor(6) gives kButton3X3 (10); 1, 0 and anything above 8 give -1.
    if (channels == 2)
        return kButton2X1;
    if (channels == 3 || channels == 4)
        return kButton2X2;
    if (channels >= 5 && channels <= 8)
        return kButton3X3;
    return -1;
}

} // namespace

TopMenuWidget::TopMenuWidget(ViewerOperations* operations, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TopMenuWidget>()), operations_(operations) {
    initViewerResources();
    ui->setupUi(this);
    // The order must match the kButton* indexes above and the order the window connects
    // layoutButtons() in.
    layoutButtons_ = {ui->btn1X1_1, ui->btn1X1_2, ui->btn1X1_3, ui->btn1X1_4,
                      ui->btn1X1_5, ui->btn1X1_6, ui->btn1X1_7, ui->btn1X1_8,
                      ui->btn2X1,   ui->btn2X2,   ui->btn3X3};
    // setFolderChooser can replace this default.
    chooseFolder_ = [](QWidget* dialogParent) { return MediaChooser::choose(dialogParent); };
    // Starts with one channel, so only btn1X1_1 is shown and checked.
    setChannelCount(1);
}

TopMenuWidget::~TopMenuWidget() = default;

void TopMenuWidget::setFolderChooser(FolderChooser chooser) {
    chooseFolder_ = std::move(chooser);
}

void TopMenuWidget::setChannelCount(int count) {
    channelCount_ = count;
    // Example: count 3 gives grid kButton2X2 (9) and singles 3, so buttons 0-2 and 9 are shown and
    // 9 is checked; count 1, 0 or 12 shows and checks only button 0.
    const int grid = gridButtonFor(count);
    // Any count without a grid button shows the first channel alone.
    const int singles = grid < 0 ? 1 : count;
    for (int i = 0; i < kLayoutButtonCount; ++i) {
        // Single-pane buttons show up to `singles`, and a grid button shows only when it is the
        // chosen grid.
        const bool shown = i < kSinglePaneButtons ? i < singles : i == grid;
        layoutButtons_[i]->setVisible(shown);
        // Every button is unchecked first, so exactly one ends up checked.
        layoutButtons_[i]->setChecked(false);
    }
    layoutButtons_[grid < 0 ? 0 : grid]->setChecked(true);
}

// Unknown kinds and single-pane indexes outside the channel count fall back to button 0; for
// example markLayoutButton(2, 5, kSinglePane) marks button 0, because two channels have no sixth.
void TopMenuWidget::markLayoutButton(int channelCount, int index, int layoutKind) {
    for (QPushButton* button : layoutButtons_)
        button->setChecked(false);
    int marked = 0;
    switch (layoutKind) {
    case kSinglePane:
        if (index >= 0 && index < kSinglePaneButtons && channelCount > index)
            marked = index;
        break;
    case kLayout2X1:
        marked = kButton2X1;
        break;
    case kLayout2X2:
        marked = kButton2X2;
        break;
    case kLayout3X3:
        marked = kButton3X3;
        break;
    default:
        break;
    }
    layoutButtons_[marked]->setChecked(true);
}

// The grid slots below pass index 0, which markLayoutButton ignores for grid kinds.
void TopMenuWidget::on_btn1X1_1_clicked() {
    markLayoutButton(channelCount_, 0, kSinglePane);
}
void TopMenuWidget::on_btn1X1_2_clicked() {
    markLayoutButton(channelCount_, 1, kSinglePane);
}
void TopMenuWidget::on_btn1X1_3_clicked() {
    markLayoutButton(channelCount_, 2, kSinglePane);
}
void TopMenuWidget::on_btn1X1_4_clicked() {
    markLayoutButton(channelCount_, 3, kSinglePane);
}
void TopMenuWidget::on_btn1X1_5_clicked() {
    markLayoutButton(channelCount_, 4, kSinglePane);
}
void TopMenuWidget::on_btn1X1_6_clicked() {
    markLayoutButton(channelCount_, 5, kSinglePane);
}
void TopMenuWidget::on_btn1X1_7_clicked() {
    markLayoutButton(channelCount_, 6, kSinglePane);
}
void TopMenuWidget::on_btn1X1_8_clicked() {
    markLayoutButton(channelCount_, 7, kSinglePane);
}
void TopMenuWidget::on_btn2X1_clicked() {
    markLayoutButton(channelCount_, 0, kLayout2X1);
}
void TopMenuWidget::on_btn2X2_clicked() {
    markLayoutButton(channelCount_, 0, kLayout2X2);
}
void TopMenuWidget::on_btn3X3_clicked() {
    markLayoutButton(channelCount_, 0, kLayout3X3);
}

void TopMenuWidget::on_btnFullScreen_clicked() {
    if (operations_)
        operations_->toggleFullScreen();
}

void TopMenuWidget::on_btnSetup_clicked() {
    if (!operations_)
        return;
    operations_->pause();
    operations_->runSetupDialog();
    // The signal goes out before playback resumes, so listeners can reread settings such as the
    // speed unit first.
    emit setupDialogClosed();
    operations_->resume();
}

void TopMenuWidget::on_btnAVI_clicked() {
    if (!operations_)
        return;
    operations_->pause();
    ExportRange range;
    // The range comes from the event list's current entry: a VelsorEventItem for per-recording
    // media, otherwise an EventItem.
    if (operations_->mediaKind() == kRecordingMedia) {
        const VelsorEventItem* item = operations_->currentVelsorItem();
        if (!item)
            return; // nothing to export; playback stays paused
        range.start = item->descriptor.startEpoch();
        range.end = item->descriptor.endEpoch();
    } else {
        const EventItem* item = operations_->currentEventItem();
        if (!item)
            return;
        range.start = item->entry.startTime;
        range.end = item->entry.endTime;
    }
    range.mediaFirst = operations_->firstRecordingTime();
    range.mediaLast = operations_->lastRecordingTime();
    // The file name defaults to the selected recording's start time.
    range.fileName = fileTimeText(range.start);
    operations_->runExportDialog(range);
    operations_->resume();
}

void TopMenuWidget::on_btnSmart_clicked() {
    if (!operations_)
        return;
    operations_->pause();
    const QString chosen = operations_->runSmartBackupDialog();
    // An empty path means nothing was chosen; only then does playback resume.
    if (chosen.isEmpty()) {
        operations_->resume();
        return;
    }
    // The old playback threads stop before new media replace them, and no resume follows.
    operations_->stopAllThreads();
    // Bank media save archives; per-recording media save plain copies into a folder.
    if (operations_->mediaKind() == kRecordingMedia)
        operations_->openMediaPath(chosen);
    else
        operations_->openBackupArchive(chosen);
}

void TopMenuWidget::on_btnOpen_clicked() {
    // Without a chooser the path stays empty and the click does nothing.
    const QString chosen = chooseFolder_ ? chooseFolder_(this) : QString();
    if (chosen.isEmpty() || !operations_)
        return;
    qDebug("select folder :: %s", qUtf8Printable(chosen));
    operations_->pause();
    // Pause, then stop the threads, before the new path is opened.
    operations_->stopAllThreads();
    operations_->openMediaPath(chosen);
}

void TopMenuWidget::on_btnPrint_clicked() {
    if (operations_)
        operations_->printCurrentPicture();
}

void TopMenuWidget::on_btnCapture_clicked() {
    if (!operations_)
        return;
    // Before the first picture the dialog can still save the whole window.
    const int64_t shown =
        operations_->shownFrameTime().value_or(QDateTime::currentSecsSinceEpoch());
    operations_->pause();
    operations_->runCaptureDialog(fileTimeText(shown));
    operations_->resume();
}

} // namespace korvex
