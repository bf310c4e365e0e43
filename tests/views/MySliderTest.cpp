// The jump slider as a user handles it: clicks on the groove, drags of the handle, keys.
#include "MySlider.h"

#include "MouseDriver.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::test;

namespace {

// Exposes where the handle is drawn, which only the slider itself may ask its style.
class ProbedSlider : public MySlider {
public:
    using MySlider::MySlider;
    // Asks the style where it draws the handle for the current value and size, so a press lands on
    // the handle whatever the style's metrics.
    QPoint handleCentre() {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
            .center();
    }
};

class MySliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0..200 over 200 pixels: one value per pixel.
        slider.setRange(0, 200);
        // With tracking off, moves during a drag do not change value() until the release.
        slider.setTracking(false);
        slider.resize(200, 24);
        // Starting at 100 puts the handle mid-groove, so clicks at x 30 or 150 land on the bare
        // groove.
        slider.setValue(100);
        slider.show();
    }
    // Half the height puts the point on the groove line.
    int y() const { return slider.height() / 2; }
    // Returns the value carried by each myValueChanged emission, in order.
    std::vector<int> reported() const {
        std::vector<int> values;
        for (const auto& arguments : jumps)
            values.push_back(arguments.at(0).toInt());
        return values;
    }

    ProbedSlider slider{Qt::Horizontal};
    // The spy is created before SetUp, so the setValue(100) there would show up if programmatic
    // changes emitted myValueChanged; the tests that expect no jumps rely on it staying silent.
    QSignalSpy jumps{&slider, &MySlider::myValueChanged};
};

} // namespace

TEST_F(MySliderTest, GrooveClickJumpsThereAndReportsOnce) {
    // At one value per pixel, a press at x 30 gives 30, and it is reported on the press itself,
    // not the release.
    press(&slider, {30, y()});
    EXPECT_EQ(slider.value(), 30);
    EXPECT_EQ(reported(), std::vector<int>{30});
    EXPECT_EQ(slider.lastJumpValue(), 30);

    release(&slider, {30, y()});
    EXPECT_EQ(reported(), std::vector<int>{30}) << "a release on the jump spot reports nothing";
    EXPECT_EQ(slider.value(), 30);
}

TEST_F(MySliderTest, HandleDragReportsOnlyOnRelease) {
    const QPoint handle = slider.handleCentre();
    press(&slider, handle);
    EXPECT_TRUE(slider.isDragging());
    // The value is only reported on release, at the last drag position (x 170 maps to 170).
    dragTo(&slider, {150, y()});
    dragTo(&slider, {170, y()});
    EXPECT_TRUE(jumps.isEmpty());

    release(&slider, {170, y()});
    EXPECT_FALSE(slider.isDragging());
    EXPECT_EQ(reported(), std::vector<int>{170});
    EXPECT_EQ(slider.value(), 170) << "the handle shows what was reported";
}

TEST_F(MySliderTest, ClickOnHandleWithoutMovingChangesNothing) {
    const QPoint handle = slider.handleCentre();
    // A press and release on the handle with no movement in between neither reports nor moves the
    // slider.
    click(&slider, handle);
    EXPECT_TRUE(jumps.isEmpty());
    EXPECT_EQ(slider.value(), 100);
}

TEST_F(MySliderTest, DragBackToAnEarlierValueIsReported) {
    click(&slider, {30, y()});
    press(&slider, slider.handleCentre());
    dragTo(&slider, {150, y()});
    release(&slider, {150, y()});
    press(&slider, slider.handleCentre());
    dragTo(&slider, {30, y()});
    release(&slider, {30, y()});
    // The second 30 is reported although 30 was reported before, so repeated values are not
    // suppressed.
    EXPECT_EQ(reported(), (std::vector<int>{30, 150, 30}));
    EXPECT_EQ(slider.value(), 30);
}

TEST_F(MySliderTest, KeysWheelAndProgramStaySilent) {
    QSignalSpy changes(&slider, &QSlider::valueChanged);
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    // A wheel angle delta of 120 is one notch.
    QWheelEvent wheel(QPointF(100, y()), QPointF(slider.mapToGlobal(QPoint(100, y()))), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    slider.setValue(20);
    // The key, the wheel step and setValue together give at least three valueChanged signals, yet
    // none of them is a jump.
    EXPECT_GE(changes.count(), 3) << "the slider did move";
    EXPECT_TRUE(jumps.isEmpty());
}

TEST_F(MySliderTest, OtherButtonsDoNotJump) {
    // A right-button press and release on the groove neither moves the slider nor reports
    // anything.
    sendMouse(&slider, QEvent::MouseButtonPress, {30, y()}, Qt::RightButton, Qt::RightButton);
    sendMouse(&slider, QEvent::MouseButtonRelease, {30, y()}, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(jumps.isEmpty());
    EXPECT_EQ(slider.value(), 100);
}

// Where a groove click lands for each kind of slider.
TEST(MySliderMapping, ClickPositionGivesValue) {
    struct Case {
        const char* what;
        Qt::Orientation orientation;
        bool inverted;
        int minimum, maximum;
        QSize size;
        QPoint click;
        // The handle starts away from the click so that the press lands on the groove and counts
        // as a jump.
        int start; // handle parked away from the click
        int expected;
    };
    // Worked values: on 50..200 over 150 pixels, x 80 gives 50 + 80 = 130. Vertical 0..100 counts
    // from the bottom, so y 25 gives 100 - 25 = 75. Inverted 50..200 puts the maximum at x 0 and
    // gives 200 - 120 = 80 at x 120.
    const Case cases[] = {
        {"horizontal, quarter way", Qt::Horizontal, false, 0, 200, {200, 24}, {50, 12}, 180, 50},
        {"horizontal with offset range",
         Qt::Horizontal,
         false,
         50,
         200,
         {150, 24},
         {80, 12},
         190,
         130},
        {"vertical counts from the bottom",
         Qt::Vertical,
         false,
         0,
         100,
         {24, 100},
         {12, 25},
         5,
         75},
        {"inverted left end is the maximum",
         Qt::Horizontal,
         true,
         50,
         200,
         {150, 24},
         {0, 12},
         60,
         200},
        {"inverted right part", Qt::Horizontal, true, 50, 200, {150, 24}, {120, 12}, 190, 80},
    };
    for (const Case& c : cases) {
        MySlider slider(c.orientation);
        slider.setRange(c.minimum, c.maximum);
        slider.setInvertedAppearance(c.inverted);
        slider.resize(c.size);
        slider.setValue(c.start);
        slider.show();
        QSignalSpy jumps(&slider, &MySlider::myValueChanged);
        press(&slider, c.click);
        ASSERT_EQ(jumps.count(), 1) << c.what;
        EXPECT_EQ(jumps.at(0).at(0).toInt(), c.expected) << c.what;
        EXPECT_EQ(slider.value(), c.expected) << c.what;
        release(&slider, c.click);
        // The release adds nothing, so each groove click gives exactly one report.
        EXPECT_EQ(jumps.count(), 1) << c.what;
    }
}
