// The pane grid as the window uses it: channel set-up and layouts, pictures routed to their
// panes (each item deleted exactly once; the sanitizer build checks), the channel-0 read-outs,
// selection, the single-pane toggle and the mirror pop-up.
#include "PaneManager.h"
#include "BackgroundPane.h"
#include "FrameReadouts.h"
#include "KorvexGLWidget.h"
#include "MirrorSettings.h"
#include "Pane.h"
#include "PaneControls.h"
#include "TestPictures.h"
#include "imagecontroldialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace korvex {
namespace {

using test::FrameFields;
using test::packedPicture;
using test::pictureItem;
using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

// Test pictures are 16 x 8 so they stay small; setSlots gives the channels that receive pictures
// this size.
constexpr int kWidth = 16;
constexpr int kHeight = 8;

// Stands in for the window's read-out widgets, so a test can check which pictures reach them and
// in what order.
class MockReadouts : public FrameReadouts {
public:
    MOCK_METHOD(GpsFix, latestGpsFix, (), (const, override));
    MOCK_METHOD(int, playbackVolume, (), (const, override));
    MOCK_METHOD(void, showFrameInfo, (const H26xFrameItem&, int), (override));
    MOCK_METHOD(void, showTimelineTime, (int, uint32_t, uint32_t), (override));
    MOCK_METHOD(void, showGraphTime, (int, uint32_t, uint32_t), (override));
    MOCK_METHOD(void, showSpeed, (int), (override));
    MOCK_METHOD(void, showPosition, (double, double, double), (override));
    MOCK_METHOD(void, setMapPosition, (double, double), (override));
};

// Receives the selected pane's brightness, contrast and zoom, and the layout button state.
class MockControls : public PaneControls {
public:
    MOCK_METHOD(void, markLayoutButton, (int, int, int), (override));
    MOCK_METHOD(void, setBrightnessSilently, (int), (override));
    MOCK_METHOD(void, setContrastSilently, (int), (override));
    MOCK_METHOD(void, setZoom, (float), (override));
};

// Lets a test supply stored mirror choices and watch the ones saved.
class MockMirrorSettings : public MirrorSettings {
public:
    MOCK_METHOD(bool, isMirrored, (int), (const, override));
    MOCK_METHOD(void, setMirrored, (int, bool), (override));
};

// Different bytes for every channel and picture number, with a left-right asymmetry.
std::vector<uint8_t> channelPicture(int channel, int number = 0) {
    // Channels differ by 16 and picture numbers by 5, e.g. channel 1, picture 2 gives 26. The x
    // terms make no column equal to its mirror column, so a flipped picture always differs from
    // the original.
    const int seed = 16 * channel + 5 * number;
    return packedPicture(
        kWidth, kHeight, [seed](int x, int y) { return static_cast<uint8_t>(seed + 9 * x + y); },
        [seed](int x, int y) { return static_cast<uint8_t>(100 + seed + 3 * x + y); },
        [seed](int x, int y) { return static_cast<uint8_t>(180 - seed + 2 * x + y); });
}

// Flips each row of each plane of a 4:2:0 packed picture: Y is 16 x 8 at offset 0, U is 8 x 4 at
// 128, and V is 8 x 4 at 128 * 5 / 4 = 160.
std::vector<uint8_t> mirroredCopy(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out(packed.size());
    auto flip = [&](size_t offset, int w, int h) {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                out[offset + row * w + col] = packed[offset + row * w + (w - 1 - col)];
    };
    flip(0, kWidth, kHeight);
    flip(kWidth * kHeight, kWidth / 2, kHeight / 2);
    flip(kWidth * kHeight * 5 / 4, kWidth / 2, kHeight / 2);
    return out;
}

// Reads the surface's planes back in the packed order Y, U, V, so the result compares directly
// with channelPicture output.
std::vector<uint8_t> heldPicture(const KorvexGLWidget& surface) {
    const YuvPicture& p = surface.picture();
    std::vector<uint8_t> packed(p.y(), p.y() + p.yPlaneSize());
    const int chroma = p.chromaWidth() * p.chromaHeight();
    packed.insert(packed.end(), p.u(), p.u() + chroma);
    packed.insert(packed.end(), p.v(), p.v() + chroma);
    return packed;
}

class PaneGrid : public ::testing::Test {
protected:
    // The grid is shown so isVisible reflects the layout; 800 x 500 sets the pane rectangles
    // several tests check.
    PaneGrid() {
        grid_.resize(800, 500);
        grid_.setControls(&controls_);
        grid_.show();
    }
    // Hides the application-modal pop-up so one left open by a test is gone before the grid is
    // destroyed.
    ~PaneGrid() override { grid_.mirrorPopup()->hide(); }

    // Slots past channels get 1280 x 720 and never receive a picture, so their panes keep the
    // background.
    void setSlots(int slotCount, int channels) {
        ChannelTable table;
        for (int i = 0; i < slotCount; ++i)
            table.push_back(i < channels ? ChannelInfo{i, kWidth, kHeight}
                                         : ChannelInfo{i, 1280, 720});
        grid_.setChannels(slotCount, table);
    }
    void send(int channel, const std::vector<uint8_t>& picture, uint16_t owner = 0) {
        // The grid takes each item; every send uses capture time 1700000000 s and 500000 us, which
        // the tests read back.
        grid_.decodedFrame(pictureItem(FrameFields{channel, 1700000000, 500000, owner}, picture));
    }
    // Indices of the panes now visible, in ascending order.
    std::vector<int> visiblePanes() const {
        std::vector<int> shown;
        for (int i = 0; i < kPaneSlots; ++i)
            if (grid_.pane(i)->isVisible())
                shown.push_back(i);
        return shown;
    }

    // NiceMock allows the many control calls that layout and selection changes make without
    // listing them.
    NiceMock<MockControls> controls_;
    PaneManager grid_;
};

// Slot counts 1, 2, 4 and 9 choose modes 0 to 3; each shown pane and its background sit on the
// layout's rectangle.
TEST_F(PaneGrid, SlotCountChoosesTheLayout) {
    struct Case {
        int slotCount;
        int mode;
        std::vector<int> shown;
    };
    for (const Case& c : {Case{1, 0, {0}}, Case{2, 1, {0, 1}}, Case{4, 2, {0, 1, 2, 3}},
                          Case{9, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}) {
        setSlots(c.slotCount, c.slotCount);
        EXPECT_EQ(grid_.layoutMode(), c.mode) << c.slotCount;
        EXPECT_EQ(visiblePanes(), c.shown) << c.slotCount;
        for (int i : c.shown) {
            EXPECT_EQ(grid_.pane(i)->geometry(), grid_.paneRect(i)) << c.slotCount << " pane " << i;
            // Until a picture arrives, each pane shows its background.
            EXPECT_TRUE(grid_.backgroundPane(i)->isVisible()) << "no picture yet in " << i;
            EXPECT_EQ(grid_.backgroundPane(i)->geometry(), grid_.paneRect(i));
        }
    }
}

TEST_F(PaneGrid, LayoutSwitchesKeepThePanesInPlace) {
    setSlots(4, 4);
    grid_.setLayout(kLayoutSingle, 2);
    EXPECT_EQ(visiblePanes(), std::vector<int>{2});
    // A lone pane on 800 x 500 is two pixels in at the start and three at the end, as in the
    // geometry tests.
    EXPECT_EQ(grid_.pane(2)->geometry(), QRect(QPoint(2, 2), QPoint(797, 497)));
    grid_.setLayout(kLayoutSingle, 4); // no fifth slot: back to the first pane
    EXPECT_EQ(grid_.selectedIndex(), 0);
    grid_.setLayout(kLayoutGrid2, 0);
    EXPECT_EQ(visiblePanes(), (std::vector<int>{0, 1, 2, 3}));
    // In grid 2 columns are (800 - 8) / 2 = 396 wide and rows (500 - 8) / 2 = 246 high, so pane 3
    // starts at 400, 250 and ends at 795, 495.
    EXPECT_EQ(grid_.pane(3)->geometry(), QRect(QPoint(400, 250), QPoint(795, 495)));
}

// Choosing the pair layout while already in it steps to the next pair, and goes back to the first
// pair past the last slot.
TEST_F(PaneGrid, TwoByOneStepsThroughThePairs) {
    setSlots(2, 2);
    grid_.setLayout(kLayoutPair, 0);
    EXPECT_EQ(grid_.selectedIndex(), 0) << "the next pair would start at 2, beyond two slots";
    EXPECT_EQ(visiblePanes(), (std::vector<int>{0, 1}));

    setSlots(4, 4);
    std::vector<int> starts;
    for (int press = 0; press < 3; ++press) {
        // With four slots the grid starts in grid 2, so the first press shows pair 0, the second
        // pair 2 and the third pair 0 again.
        grid_.setLayout(kLayoutPair, 0);
        starts.push_back(visiblePanes().front());
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 2, 0}));
}

TEST_F(PaneGrid, EachPictureReachesItsChannelsPane) {
    setSlots(4, 3); // three channels: the fourth slot keeps its background
    for (int c = 0; c < 3; ++c)
        send(c, channelPicture(c));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(heldPicture(*grid_.surface(c)), channelPicture(c)) << c;
        // The capture second sent with the picture is kept with it.
        EXPECT_EQ(grid_.surface(c)->captureSec(), 1700000000u);
        EXPECT_TRUE(grid_.pictureSeen(c));
        EXPECT_TRUE(grid_.backgroundPane(c)->pictureShown());
        EXPECT_FALSE(grid_.backgroundPane(c)->isVisible());
    }
    EXPECT_FALSE(grid_.pictureSeen(3));
    EXPECT_TRUE(grid_.backgroundPane(3)->isVisible());
}

TEST_F(PaneGrid, PicturesWithoutAPaneAreDropped) {
    // Without setChannels the grid has no panes, so the item is dropped; a null item is ignored.
    PaneManager empty; // before any channel set-up there are no panes
    empty.decodedFrame(pictureItem(FrameFields{0}, channelPicture(0)));
    empty.decodedFrame(nullptr);

    setSlots(4, 4);
    const std::vector<uint8_t> before = heldPicture(*grid_.surface(0));
    // Channels past the four slots are dropped; channel % 4 only picks the picture's bytes.
    for (int channel : {4, 8, 200})
        send(channel, channelPicture(channel % 4));
    grid_.decodedFrame(nullptr);
    for (int c = 0; c < kPaneSlots; ++c)
        EXPECT_FALSE(grid_.pictureSeen(c)) << c;
    EXPECT_EQ(heldPicture(*grid_.surface(0)), before);
}

// Emits from a plain thread: with the default connection the grid's slot runs from its event
// queue, not on the emitting thread.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void decodedFrame(H26xFrameItem* item);
};

TEST_F(PaneGrid, PicturesFromTheRenderThreadArriveQueued) {
    setSlots(2, 2);
    Emitter render;
    QObject::connect(&render, &Emitter::decodedFrame, &grid_, &PaneManager::decodedFrame);
    std::thread thread([&] {
        for (int n = 0; n < 3; ++n)
            emit render.decodedFrame(pictureItem(FrameFields{1}, channelPicture(1, n)));
        // Channel 5 has no pane in a two-slot grid and is dropped once delivered.
        emit render.decodedFrame(pictureItem(FrameFields{5}, channelPicture(1)));
    });
    thread.join();
    EXPECT_FALSE(grid_.pictureSeen(1)) << "delivered by the event loop, not on the thread";
    // Delivers the four queued items in order; the third picture of channel 1 is the one left
    // shown.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(grid_.pictureSeen(1));
    EXPECT_EQ(heldPicture(*grid_.surface(1)), channelPicture(1, 2));
}

TEST_F(PaneGrid, ChannelZeroDrivesTheReadouts) {
    // StrictMock fails the test on any call not expected below, such as from channels 1 and 3.
    StrictMock<MockReadouts> readouts;
    grid_.setFrameReadouts(&readouts);
    setSlots(4, 4);
    GpsFix fix{};
    fix.status = 'V';
    fix.latitude = 37.5f;
    fix.longitude = 127.25f;
    fix.course = 90.0f;
    fix.speedKmh = 88;
    {
        // One channel-0 picture must give these calls in this order; the owner value sent with the
        // picture, 7, is the first argument of both time read-outs.
        InSequence order;
        EXPECT_CALL(readouts, latestGpsFix()).WillOnce(Return(fix));
        EXPECT_CALL(readouts, playbackVolume()).WillOnce(Return(64));
        EXPECT_CALL(readouts, showFrameInfo(_, 64)).WillOnce([](const H26xFrameItem& f, int) {
            const uint32_t usec = f.header.usec; // packed field: no reference to it
            EXPECT_EQ(f.header.channel, 0);
            EXPECT_EQ(usec, 500000u);
        });
        EXPECT_CALL(readouts, showTimelineTime(7, 1700000000u, 500000u));
        EXPECT_CALL(readouts, showGraphTime(7, 1700000000u, 500000u));
        EXPECT_CALL(readouts, showSpeed(88));
        EXPECT_CALL(readouts, showPosition(37.5, 127.25, 90.0));
        // The map takes longitude before latitude.
        EXPECT_CALL(readouts, setMapPosition(127.25, 37.5));
    }
    send(0, channelPicture(0), 7);
    send(1, channelPicture(1), 7); // other channels of the grid: no calls (strict mock)
    send(3, channelPicture(3), 7);
    // Cleared before the local mock goes out of scope, since the grid outlives it.
    grid_.setFrameReadouts(nullptr);
}

// With one pane shown alone, its channel drives the read-outs as channel 0 does: two timeline
// calls, for channels 2 and 0, and none for 1.
TEST_F(PaneGrid, TheChannelShownAloneDrivesTheReadoutsToo) {
    NiceMock<MockReadouts> readouts;
    grid_.setFrameReadouts(&readouts);
    setSlots(4, 4);
    grid_.setLayout(kLayoutSingle, 2);
    EXPECT_CALL(readouts, showTimelineTime(_, _, _)).Times(2);
    send(2, channelPicture(2));
    send(0, channelPicture(0));
    send(1, channelPicture(1));
    grid_.setFrameReadouts(nullptr);
}

TEST_F(PaneGrid, LeftClickSelectsAndReportsThePanesSettings) {
    StrictMock<MockControls> controls;
    grid_.setControls(&controls);
    setSlots(4, 4);
    grid_.surface(2)->brightnessFactor = 0.5f;
    grid_.surface(2)->contrastFactor = 1.25f;
    grid_.surface(2)->setZoom(1.5f);
    // Factors 0.5 and 1.25 arrive as 64 and 160, each 128 times the factor.
    EXPECT_CALL(controls, setBrightnessSilently(64));
    EXPECT_CALL(controls, setContrastSilently(160));
    EXPECT_CALL(controls, setZoom(1.5f));
    // A click on the background pane selects it and reports its settings once.
    QTest::mouseClick(grid_.backgroundPane(2), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(grid_.selectedIndex(), 2);
    EXPECT_FALSE(grid_.mirrorPopup()->isVisible());
    // Clicking the selected pane again changes nothing.
    QTest::mouseClick(grid_.surface(2), Qt::LeftButton, {}, QPoint(10, 10));
    // A right click on the background picture only selects too: it carries no event.
    QTest::mouseClick(grid_.backgroundPane(2), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(grid_.mirrorPopup()->isVisible());
    // Cleared before the local mock is destroyed.
    grid_.setControls(nullptr);
}

TEST_F(PaneGrid, RightClickOnTheVideoOpensTheMirrorPopupAtThePointer) {
    setSlots(4, 4);
    send(1, channelPicture(1));
    // The pop-up opens on the press, before the release.
    QTest::mousePress(grid_.surface(1), Qt::RightButton, {}, QPoint(6, 7));
    imagecontroldialog* popup = grid_.mirrorPopup();
    ASSERT_TRUE(popup->isVisible());
    // The pop-up's top-left corner is the pointer in global coordinates.
    EXPECT_EQ(popup->pos(), grid_.surface(1)->mapToGlobal(QPoint(6, 7)));
    EXPECT_EQ(popup->channel(), 1);
    EXPECT_EQ(grid_.selectedIndex(), 1);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    QTest::mouseRelease(grid_.surface(1), Qt::RightButton, {}, QPoint(6, 7));

    // A press on the grid outside the panes closes it.
    QTest::mouseClick(&grid_, Qt::LeftButton, {}, QPoint(0, 0));
    // Point (0, 0) lies in the two-pixel margin before any pane, so that click lands on the grid
    // itself.
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(PaneGrid, DoubleClickTogglesBetweenOnePaneAndTheGrid) {
    StrictMock<MockControls> controls;
    // Selection changes may report settings any number of times; only the layout button calls are
    // checked.
    EXPECT_CALL(controls, setBrightnessSilently(_)).Times(::testing::AnyNumber());
    EXPECT_CALL(controls, setContrastSilently(_)).Times(::testing::AnyNumber());
    EXPECT_CALL(controls, setZoom(_)).Times(::testing::AnyNumber());
    grid_.setControls(&controls);
    // Nine slots choose grid 3; only the first five get 16 x 8 channels.
    setSlots(9, 5);
    ASSERT_EQ(grid_.layoutMode(), kLayoutGrid3);
    {
        InSequence order;
        // One markLayoutButton call per toggle, in order: into single, then back to grid 3.
        EXPECT_CALL(controls, markLayoutButton(9, 5, kLayoutSingle));
        EXPECT_CALL(controls, markLayoutButton(9, 5, kLayoutGrid3));
    }
    QTest::mouseDClick(grid_.surface(5), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid_.layoutMode(), kLayoutSingle);
    EXPECT_EQ(visiblePanes(), std::vector<int>{5});
    EXPECT_EQ(grid_.pane(5)->geometry(), QRect(QPoint(2, 2), QPoint(797, 497)));

    // The second double click lands on the background pane, since pane 5 has had no picture.
    QTest::mouseDClick(grid_.backgroundPane(5), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid_.layoutMode(), kLayoutGrid3);
    // Going back to the grid keeps the pane that was shown alone selected.
    EXPECT_EQ(grid_.selectedIndex(), 5);
    EXPECT_EQ(visiblePanes().size(), 9u);
    grid_.setControls(nullptr);
}

TEST_F(PaneGrid, DoubleClickReturnsToTheLayoutItCameFrom) {
    setSlots(4, 4);
    grid_.setLayout(kLayoutPair, 0);
    grid_.setLayout(kLayoutPair, 0); // second pair
    // Calls the handler directly, without mouse events.
    grid_.paneDoubleClicked(3);
    EXPECT_EQ(visiblePanes(), std::vector<int>{3});
    grid_.paneDoubleClicked(3);
    EXPECT_EQ(grid_.layoutMode(), kLayoutPair);
    EXPECT_EQ(visiblePanes(), (std::vector<int>{2, 3})) << "the pair of the selection";
}

TEST_F(PaneGrid, MirroringTakesEffectWithTheNextPicture) {
    setSlots(2, 2);
    send(0, channelPicture(0, 0));
    send(1, channelPicture(1, 0));
    // A full click: the pop-up opened by the press stays up after the release.
    QTest::mouseClick(grid_.surface(0), Qt::RightButton, {}, QPoint(3, 3));
    imagecontroldialog* popup = grid_.mirrorPopup();
    ASSERT_TRUE(popup->isVisible());
    auto* box = popup->findChild<QCheckBox*>("checkMirror");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString("Mirror"));
    EXPECT_FALSE(box->isChecked());
    // Checking the box sets the channel's flag and closes the pop-up.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible()) << "a choice closes the pop-up";
    EXPECT_EQ(grid_.mirrorFlag(0), 1);
    EXPECT_EQ(grid_.mirrorFlag(1), 0);

    EXPECT_EQ(heldPicture(*grid_.surface(0)), channelPicture(0, 0)) << "the shown one stays";
    send(0, channelPicture(0, 1));
    send(1, channelPicture(1, 1));
    // The next picture of channel 0 is stored flipped in every plane; channel 1 is untouched.
    EXPECT_EQ(heldPicture(*grid_.surface(0)), mirroredCopy(channelPicture(0, 1)));
    EXPECT_EQ(heldPicture(*grid_.surface(1)), channelPicture(1, 1));
}

TEST_F(PaneGrid, PopupShowsTheFlagOfTheChannelItOpensFor) {
    setSlots(2, 2);
    imagecontroldialog* popup = grid_.mirrorPopup();
    // Looked up before the pop-up first opens; the same pop-up and box serve every channel.
    auto* box = popup->findChild<QCheckBox*>("checkMirror");
    QTest::mouseClick(grid_.surface(0), Qt::RightButton, {}, QPoint(3, 3));
    QTest::mouseClick(box, Qt::LeftButton); // channel 0 mirrored
    QTest::mouseClick(grid_.surface(1), Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(box->isChecked());
    popup->hide();
    // Opening for the mirrored channel turns the box on without closing the pop-up.
    QTest::mouseClick(grid_.surface(0), Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(box->isChecked());
    // Syncing the box to a channel's flag is not taken as a choice, so the flags stay as they
    // were.
    EXPECT_EQ(grid_.mirrorFlag(0), 1);
    EXPECT_EQ(grid_.mirrorFlag(1), 0);
}

TEST_F(PaneGrid, MirrorChoicesComeFromAndGoToTheSettings) {
    NiceMock<MockMirrorSettings> settings;
    // Only channel 2 is stored as mirrored.
    ON_CALL(settings, isMirrored(_)).WillByDefault([](int channel) { return channel == 2; });
    grid_.setMirrorSettings(&settings);
    // Flags are read from the settings as soon as they are attached, before any channel set-up.
    EXPECT_EQ(grid_.mirrorFlag(2), 1);
    EXPECT_EQ(grid_.mirrorFlag(0), 0);

    setSlots(4, 4);
    // A choice made in the pop-up is saved through the settings.
    EXPECT_CALL(settings, setMirrored(0, true));
    QTest::mouseClick(grid_.surface(0), Qt::RightButton, {}, QPoint(3, 3));
    QTest::mouseClick(grid_.mirrorPopup()->findChild<QCheckBox*>("checkMirror"), Qt::LeftButton);
    // Detached before the local settings object is destroyed.
    grid_.setMirrorSettings(nullptr);
}

TEST_F(PaneGrid, ANewChannelSetStartsOverWithBackgrounds) {
    setSlots(9, 9);
    send(0, channelPicture(0));
    // Selects pane 7 directly, with no widget or position.
    grid_.paneClicked(7, nullptr, QPoint());
    ASSERT_EQ(grid_.selectedIndex(), 7);
    setSlots(2, 2);
    EXPECT_EQ(grid_.selectedIndex(), 0) << "pane 7 no longer exists";
    EXPECT_EQ(visiblePanes(), (std::vector<int>{0, 1}));
    // The new channel set forgets earlier pictures, so pane 0 shows its background again.
    EXPECT_FALSE(grid_.pictureSeen(0));
    EXPECT_TRUE(grid_.backgroundPane(0)->isVisible());
}

} // namespace
} // namespace korvex

#include "PaneManagerTest.moc"
