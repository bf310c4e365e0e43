// The top menu: layout buttons by channel count, their check marks, and the window
// operations behind the other buttons.
#include "TopMenuWidget.h"

#include "QtPrinters.h"

#include "RecordingOperations.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::test;

namespace {

// Kept in the order of layoutButtons(): the eight single-pane buttons, then the 2X1, 2X2 and 3X3
// grids.
const char* const kLayoutNames[] = {"btn1X1_1", "btn1X1_2", "btn1X1_3", "btn1X1_4",
                                    "btn1X1_5", "btn1X1_6", "btn1X1_7", "btn1X1_8",
                                    "btn2X1",   "btn2X2",   "btn3X3"};

// operations is declared before menu, so it already exists when menu receives its address.
class TopMenuWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu.resize(1258, 40);
        menu.show();
    }
    QPushButton* button(const char* name) { return menu.findChild<QPushButton*>(name); }
    void click(const char* name) {
        QPushButton* b = button(name);
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Names of the layout buttons that are shown, and of those that carry the check mark.
    QStringList layoutButtons(bool (QPushButton::*test)() const) {
        QStringList names;
        for (const char* name : kLayoutNames)
            if ((button(name)->*test)())
                names << name;
        return names;
    }
    QStringList shown() { return layoutButtons(&QPushButton::isVisible); }
    QStringList checked() { return layoutButtons(&QPushButton::isChecked); }

    RecordingOperations operations;
    TopMenuWidget menu{&operations};
};

// The first count single-pane button names; the tests use counts up to 8.
QStringList singles(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << kLayoutNames[i];
    return names;
}

} // namespace

TEST_F(TopMenuWidgetTest, FormHoldsTheLayoutAndActionButtons) {
    EXPECT_EQ(menu.objectName(), "TopMenuWidget");
    EXPECT_EQ(menu.windowTitle(), "Form");
    auto* title = menu.findChild<QLabel*>("title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->text().contains(":/resource/pelmo_title.png"));
    for (int i = 0; i < TopMenuWidget::kLayoutButtonCount; ++i) {
        QPushButton* b = button(kLayoutNames[i]);
        ASSERT_TRUE(b) << kLayoutNames[i];
        // The index into layoutButtons() must match the object name, because the window connects
        // the buttons in this order.
        EXPECT_EQ(menu.layoutButtons()[i], b) << "the window connects them in this order";
        EXPECT_TRUE(b->isCheckable());
        EXPECT_EQ(b->size(), QSize(55, 40));
        EXPECT_FALSE(b->icon().isNull()) << kLayoutNames[i];
    }
    const std::pair<const char*, const char*> tips[] = {
        {"btnOpen", "Open"},  {"btnSetup", "Setup"},       {"btnPrint", "Print"},
        {"btnAVI", "Backup"}, {"btnSmart", "SmartBackup"}, {"btnCapture", "Capture"}};
    for (const auto& [name, tip] : tips) {
        QPushButton* b = button(name);
        ASSERT_TRUE(b) << name;
        // Tooltips are rich-text HTML wrapped around the plain word.
        EXPECT_EQ(b->toolTip(), QString("<html><head/><body><p>%1</p></body></html>").arg(tip));
        EXPECT_FALSE(b->icon().isNull()) << name;
    }
    ASSERT_TRUE(button("btnFullScreen"));
    EXPECT_EQ(button("btnFullScreen")->text(), "FULL");
}

TEST_F(TopMenuWidgetTest, ChannelCountChoosesTheButtonsShown) {
    struct Case {
        int count;
        QStringList shown;
        QString marked;
    };
    // Channels 0 and 1 show one single; 2 adds 2X1; 3 and 4 add 2X2; 5 to 8 add 3X3; 9 falls back
    // to a single as for 0. When a grid is shown, it carries the mark.
    const Case cases[] = {
        {0, singles(1), "btn1X1_1"},           {1, singles(1), "btn1X1_1"},
        {2, singles(2) << "btn2X1", "btn2X1"}, {3, singles(3) << "btn2X2", "btn2X2"},
        {4, singles(4) << "btn2X2", "btn2X2"}, {5, singles(5) << "btn3X3", "btn3X3"},
        {8, singles(8) << "btn3X3", "btn3X3"}, {9, singles(1), "btn1X1_1"},
    };
    for (const Case& c : cases) {
        menu.setChannelCount(c.count);
        EXPECT_EQ(menu.channelCount(), c.count);
        EXPECT_EQ(shown(), c.shown) << c.count << " channels";
        EXPECT_EQ(checked(), QStringList{c.marked}) << c.count << " channels";
    }
}

TEST_F(TopMenuWidgetTest, MarkLayoutButtonLeavesOneCheckMark) {
    struct Case {
        int channels, index, kind;
        QString marked;
    };
    // A single-pane index marks btn1X1_(index + 1) only when it is below both the channel count
    // and 8; otherwise btn1X1_1 is marked. Grid kinds mark their grid whatever the index.
    const Case cases[] = {
        {4, 2, TopMenuWidget::kSinglePane, "btn1X1_3"},
        {8, 7, TopMenuWidget::kSinglePane, "btn1X1_8"},
        {2, 3, TopMenuWidget::kSinglePane, "btn1X1_1"}, // no fourth channel
        {9, 8, TopMenuWidget::kSinglePane, "btn1X1_1"}, // no ninth button
        {4, -1, TopMenuWidget::kSinglePane, "btn1X1_1"},
        {2, 0, TopMenuWidget::kLayout2X1, "btn2X1"},
        {4, 5, TopMenuWidget::kLayout2X2, "btn2X2"},
        {9, 0, TopMenuWidget::kLayout3X3, "btn3X3"},
    };
    // Eight channels makes all eleven buttons available before the cases mark them.
    menu.setChannelCount(8);
    for (const Case& c : cases) {
        menu.markLayoutButton(c.channels, c.index, c.kind);
        EXPECT_EQ(checked(), QStringList{c.marked})
            << c.channels << "/" << c.index << "/" << c.kind;
    }
}

TEST_F(TopMenuWidgetTest, LayoutButtonsEmitClickedAndMoveTheMark) {
    menu.setChannelCount(4);
    QSignalSpy single(button("btn1X1_3"), &QPushButton::clicked);
    QSignalSpy grid(button("btn2X2"), &QPushButton::clicked);
    click("btn1X1_3");
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(checked(), QStringList{"btn1X1_3"});
    // Unlike a lone checkable button, which would uncheck, the marked button keeps its mark on a
    // second click.
    click("btn1X1_3"); // a checked button clicked again stays the marked one
    EXPECT_EQ(checked(), QStringList{"btn1X1_3"});
    click("btn2X2");
    EXPECT_EQ(grid.count(), 1);
    EXPECT_EQ(checked(), QStringList{"btn2X2"});
}

TEST_F(TopMenuWidgetTest, PlainButtonsCallTheWindow) {
    const std::pair<const char*, QStringList> cases[] = {
        {"btnFullScreen", {"toggleFullScreen"}},
        {"btnPrint", {"printCurrentPicture"}},
        {"btnSetup", {"pause", "runSetupDialog", "resume"}},
    };
    // The Setup dialog runs between a pause and a resume; Full screen and Print call straight
    // through.
    for (const auto& [name, expected] : cases) {
        operations.calls.clear();
        click(name);
        EXPECT_EQ(operations.calls, expected) << name;
    }
}

TEST_F(TopMenuWidgetTest, SetupTellsThatTheSpeedUnitMayHaveChanged) {
    // The signal fires once after the Setup dialog returns.
    QSignalSpy closed(&menu, &TopMenuWidget::setupDialogClosed);
    click("btnSetup");
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(TopMenuWidgetTest, BackupWithoutRecordingOpensNoDialog) {
    click("btnAVI");
    // Without a current entry, Backup only pauses, with no dialog and no resume, for both media
    // kinds.
    EXPECT_EQ(operations.calls, QStringList{"pause"});
    operations.kind = kRecordingMedia;
    operations.calls.clear();
    click("btnAVI");
    EXPECT_EQ(operations.calls, QStringList{"pause"});
}

TEST_F(TopMenuWidgetTest, BackupStartsFromTheSelectedRecording) {
    BankEntry bank;
    bank.startTime = 1700000000;
    bank.endTime = 1700000060;
    EventItem bankItem(0, 7, QDateTime::fromSecsSinceEpoch(bank.startTime), 0, bank);
    RecordingDescriptor descriptor;
    descriptor.start = QDateTime::fromSecsSinceEpoch(1700000100);
    descriptor.trailer.durationSec = 45;
    VelsorEventItem recordingItem(0, 1, descriptor.start, 0, descriptor);
    operations.eventItem = &bankItem;
    operations.velsorItem = &recordingItem;
    operations.first = QDateTime::fromSecsSinceEpoch(1699990000);
    operations.last = QDateTime::fromSecsSinceEpoch(1700009000);

    struct Case {
        int kind;
        int64_t start, end;
        const char* name; // local time, Asia/Seoul
    };
    // A bank exports its own start and end. A recording exports its start plus durationSec:
    // 1700000100 + 45 = 1700000145. The file name is the start in local time, so the expected
    // names hold only in the time zone given for name.
    const Case cases[] = {
        {kBankMedia, 1700000000, 1700000060, "20231115_071320"},
        {kRecordingMedia, 1700000100, 1700000145, "20231115_071500"},
    };
    for (const Case& c : cases) {
        operations.kind = c.kind;
        operations.calls.clear();
        operations.exports.clear();
        click("btnAVI");
        EXPECT_EQ(operations.calls, QStringList({"pause", "runExportDialog", "resume"}));
        ASSERT_EQ(operations.exports.size(), 1u);
        const ExportRange& range = operations.exports[0];
        EXPECT_EQ(range.start, c.start) << c.kind;
        EXPECT_EQ(range.end, c.end) << c.kind;
        EXPECT_EQ(range.fileName, c.name) << c.kind;
        // The whole media span from first and last is passed along unchanged.
        EXPECT_EQ(range.mediaFirst, operations.first);
        EXPECT_EQ(range.mediaLast, operations.last);
    }
}

TEST_F(TopMenuWidgetTest, SmartBackupOpensWhatTheDialogHandsBack) {
    struct Case {
        int kind;
        QString choice;
        QStringList calls;
    };
    // A choice that isEmpty() ends with resume and opens nothing. A chosen path stops the threads
    // first and is opened without a resume: as an archive for bank media, and as a media path for
    // recording media.
    const Case cases[] = {
        {kBankMedia, "", {"pause", "runSmartBackupDialog", "resume"}},
        {kBankMedia,
         "/home/u/backup.smb",
         {"pause", "runSmartBackupDialog", "stopAllThreads", "openBackupArchive"}},
        {kRecordingMedia,
         "/home/u/copies",
         {"pause", "runSmartBackupDialog", "stopAllThreads", "openMediaPath"}},
    };
    for (const Case& c : cases) {
        operations.kind = c.kind;
        operations.smartBackupChoice = c.choice;
        operations.calls.clear();
        operations.openedPaths.clear();
        click("btnSmart");
        EXPECT_EQ(operations.calls, c.calls) << c.choice;
        const QStringList opened = c.choice.isEmpty() ? QStringList() : QStringList{c.choice};
        EXPECT_EQ(operations.openedPaths, opened);
    }
}

TEST_F(TopMenuWidgetTest, OpenAsksForAFolder) {
    QString answer;
    int asked = 0;
    // The chooser replaces the folder dialog and must be given the menu as its parent.
    menu.setFolderChooser([&](QWidget* parent) {
        EXPECT_EQ(parent, &menu);
        ++asked;
        return answer;
    });
    click("btnOpen");
    EXPECT_EQ(asked, 1);
    // A cancelled choice calls nothing at all, not even pause.
    EXPECT_TRUE(operations.calls.isEmpty()) << "cancelled";

    answer = "/media/card";
    click("btnOpen");
    // A chosen folder pauses, stops all threads and opens the path, with no resume.
    EXPECT_EQ(operations.calls, QStringList({"pause", "stopAllThreads", "openMediaPath"}));
    EXPECT_EQ(operations.openedPaths, QStringList{"/media/card"});
}

TEST_F(TopMenuWidgetTest, CaptureNamesTheFileAfterTheShownPicture) {
    // The file name comes from the shown frame's time in local time, as in the Backup test.
    operations.frameTime = 1700000000;
    click("btnCapture");
    EXPECT_EQ(operations.calls, QStringList({"pause", "runCaptureDialog", "resume"}));
    EXPECT_EQ(operations.captureNames, QStringList{"20231115_071320"});

    // Before the first picture the name comes from the clock.
    operations.frameTime.reset();
    const QString before = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    click("btnCapture");
    const QString after = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    ASSERT_EQ(operations.captureNames.size(), 2);
    // Names in yyyyMMdd_HHmmss have fixed-width digits, so comparing them as strings orders them
    // by time and brackets the name between the two clock readings.
    EXPECT_GE(operations.captureNames[1], before);
    EXPECT_LE(operations.captureNames[1], after);
}
