// The playback bar: transport buttons, the three jump sliders and the speed read-out.
#include "ControlMenuWidget.h"

#include "QtPrinters.h"

#include "KeyboardShortcuts.h"
#include "MouseDriver.h"
#include "MySlider.h"
#include "RecordingOperations.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace korvex;
using namespace korvex::test;

namespace {

// RecordingOperations and RecordingPanes record what the bar asks of them: calls, speeds,
// brightness and contrast. They are declared before the bar, so they are built first and destroyed
// after it.
class ControlMenuWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sizing the bar before showing it fixes the sliders' widths, which clickAt turns
        // fractions into pixels from.
        bar.resize(895, 40);
        bar.show();
    }
    QLCDNumber* readOut() { return bar.findChild<QLCDNumber*>("KmNumber"); }
    QLabel* unit() { return bar.findChild<QLabel*>("kmLabel"); }
    // A click on the groove at `fraction` of the slider's length; returns what it reported.
    int clickAt(MySlider* slider, double fraction) {
        QSignalSpy jumps(slider, &MySlider::myValueChanged);
        const QPoint at(int(std::lround(fraction * (slider->width() - 1))), slider->height() / 2);
        click(slider, at);
        EXPECT_EQ(jumps.count(), 1);
        return jumps.isEmpty() ? -1 : jumps.at(0).at(0).toInt();
    }

    RecordingOperations operations;
    RecordingPanes panes;
    ControlMenuWidget bar{&operations, &panes};
};

} // namespace

// Each slider from the form must be hidden and taken out of the row, with a MySlider in its place
// that copies its style sheet. All three start at 128 with tracking off.
TEST_F(ControlMenuWidgetTest, FormSlidersAreReplacedByJumpSliders) {
    EXPECT_EQ(bar.objectName(), "ControlMenuWidget");
    struct Case {
        const char* formName;
        MySlider* slider;
        int minimum, maximum;
    };
    const Case cases[] = {
        {"playSpeedSlider", bar.speedSlider(), 50, 200},
        {"brightSlider", bar.brightnessSlider(), 0, 255},
        {"contrastSlider", bar.contrastSlider(), 0, 255},
    };
    auto* row = bar.findChild<QHBoxLayout*>("horizontalLayout");
    ASSERT_TRUE(row);
    for (const Case& c : cases) {
        auto* form = bar.findChild<QSlider*>(c.formName);
        ASSERT_TRUE(form && c.slider) << c.formName;
        EXPECT_FALSE(form->isVisible()) << c.formName;
        EXPECT_EQ(row->indexOf(form), -1) << c.formName;
        EXPECT_GE(row->indexOf(c.slider), 0) << c.formName;
        EXPECT_TRUE(c.slider->isVisible());
        EXPECT_EQ(c.slider->orientation(), Qt::Horizontal);
        EXPECT_FALSE(c.slider->hasTracking());
        EXPECT_EQ(c.slider->minimum(), c.minimum);
        EXPECT_EQ(c.slider->maximum(), c.maximum);
        EXPECT_EQ(c.slider->value(), 128);
        EXPECT_EQ(c.slider->minimumWidth(), 80);
        EXPECT_EQ(c.slider->styleSheet(), form->styleSheet());
    }
    ASSERT_TRUE(readOut() && unit());
    EXPECT_EQ(readOut()->digitCount(), 5);
    EXPECT_EQ(readOut()->intValue(), 0);
    EXPECT_EQ(unit()->text(), "Km/h");
}

// A rising layout index proves the buttons keep this left-to-right order. The key names are
// regex-escaped before matching, and the recorded calls are cleared before each click, so exactly
// one call name must follow each click.
TEST_F(ControlMenuWidgetTest, TransportButtonsCallTheWindowAndNameTheirKeys) {
    const struct {
        const char* name;
        const char* call;
        KeyAction key;
    } cases[] = {
        {"prevBankBtn", "previousBank", KeyAction::PreviousFile},
        {"prevFastBtn", "fastBackward", KeyAction::ShuttleReverse},
        {"prev1FrameBtn", "stepBackward", KeyAction::StepBackward},
        {"prevBtn", "playBackward", KeyAction::ShuttleReverse},
        {"pauseBtn", "pause", KeyAction::ShuttlePause},
        {"playBtn", "play", KeyAction::ShuttleForward},
        {"next1FrameBtn", "stepForward", KeyAction::StepForward},
        {"nextFastBtn", "fastForward", KeyAction::ShuttleForward},
        {"nextBankBtn", "nextBank", KeyAction::NextFile},
    };
    auto* row = bar.findChild<QHBoxLayout*>("horizontalLayout");
    int previous = -1;
    for (const auto& c : cases) {
        auto* button = bar.findChild<QPushButton*>(c.name);
        ASSERT_TRUE(button) << c.name;
        EXPECT_GT(row->indexOf(button), previous) << c.name << " out of order";
        previous = row->indexOf(button);
        EXPECT_EQ(button->size(), QSize(50, 40)) << c.name;
        EXPECT_FALSE(button->icon().isNull()) << c.name;
        // The key as a word of its own in the brackets: "Play (Space, L)".
        const QRegularExpression named("\\([^)]*\\b" + QRegularExpression::escape(keyNames(c.key)) +
                                       "\\b[^)]*\\)");
        EXPECT_TRUE(named.match(button->toolTip()).hasMatch())
            << c.name << ": " << qPrintable(button->toolTip());
        operations.calls.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(operations.calls, QStringList{c.call}) << c.name;
    }
    // Play and pause each also name the play/pause toggle keys.
    EXPECT_TRUE(
        bar.findChild<QPushButton*>("playBtn")->toolTip().contains(keyNames(KeyAction::PlayPause)));
    EXPECT_TRUE(bar.findChild<QPushButton*>("pauseBtn")
                    ->toolTip()
                    .contains(keyNames(KeyAction::PlayPause)));
    bar.grab().save(QDir::tempPath() + "/korvex-control-bar.png");
}

// The shown value is the reported value floored to a multiple of 16, and the factor is that shown
// value / 128. For example, fraction 0.3 reports about 50 + 0.3 · 150 = 95, which shows 80 and
// gives factor 0.625. Reports can vary within a band because of pixel rounding.
TEST_F(ControlMenuWidgetTest, SpeedSnapsToEighthsOfNormalSpeed) {
    struct Case {
        const char* what;
        double fraction; // of the slider's length
        int lowestReport, highestReport;
        int shown;
        double factor;
    };
    const Case cases[] = {
        // 50 + 0.54 * 150 = 131: between 128 and 143, normal speed
        {"just above normal", 0.54, 128, 143, 128, 1.0},
        {"left end", 0.0, 50, 63, 50, 0.375}, // 48 is below the range and shows as 50
        {"right end", 1.0, 192, 200, 192, 1.5},
        {"slow", 0.3, 80, 95, 80, 0.625},
    };
    MySlider* slider = bar.speedSlider();
    for (const Case& c : cases) {
        // Parking the handle at the far end makes clickAt land on the groove rather than on the
        // handle.
        slider->setValue(c.fraction < 0.5 ? 200 : 50); // handle out of the way
        operations.speeds.clear();
        const int reported = clickAt(slider, c.fraction);
        EXPECT_GE(reported, c.lowestReport) << c.what;
        EXPECT_LE(reported, c.highestReport) << c.what;
        EXPECT_EQ(slider->value(), c.shown) << c.what;
        EXPECT_EQ(operations.speeds, std::vector<double>{c.factor}) << c.what;
    }
}

// The pane gets slider value / 128, so 64 would give 0.5. A contrast click adds no brightness, and
// neither slider changes the speed.
TEST_F(ControlMenuWidgetTest, BrightnessAndContrastGoToTheSelectedPane) {
    const int brightness = clickAt(bar.brightnessSlider(), 0.25);
    ASSERT_EQ(panes.brightness.size(), 1u);
    EXPECT_FLOAT_EQ(panes.brightness[0], brightness / 128.0f);
    EXPECT_TRUE(panes.contrast.empty());

    const int contrast = clickAt(bar.contrastSlider(), 0.9);
    ASSERT_EQ(panes.contrast.size(), 1u);
    EXPECT_FLOAT_EQ(panes.contrast[0], contrast / 128.0f);
    EXPECT_EQ(panes.brightness.size(), 1u);
    EXPECT_TRUE(operations.speeds.empty());
}

// The values here differ from the starting 128, so a handle that did not move would show.
TEST_F(ControlMenuWidgetTest, SilentSettersMoveTheHandleOnly) {
    // Selecting another pane shows that pane's factors without applying them to it.
    bar.setBrightnessSilently(64);
    bar.setContrastSilently(200);
    bar.setSpeedSilently(160);
    EXPECT_EQ(bar.brightnessSlider()->value(), 64);
    EXPECT_EQ(bar.contrastSlider()->value(), 200);
    EXPECT_EQ(bar.speedSlider()->value(), 160);
    EXPECT_TRUE(panes.brightness.empty());
    EXPECT_TRUE(panes.contrast.empty());
    EXPECT_TRUE(operations.speeds.empty());
}

TEST_F(ControlMenuWidgetTest, ReadOutFollowsTheSpeedUnit) {
    struct Case {
        bool kmh;
        int speed;
        int shown;
        const char* unit;
    };
    // Miles per hour are shown without rounding up: 100 km/h shows 62, and 1 km/h (about 0.62 MPH)
    // shows 0.
    const Case cases[] = {
        {true, 100, 100, "Km/h"},
        {false, 100, 62, "MPH"},
        {false, 1, 0, "MPH"},
        {true, 0, 0, "Km/h"},
    };
    for (const Case& c : cases) {
        // refreshSpeedUnit reads the unit from the operations object, so it has to run after kmh
        // is set.
        operations.kmh = c.kmh;
        bar.refreshSpeedUnit();
        bar.showSpeed(c.speed);
        EXPECT_EQ(bar.metricUnit(), c.kmh);
        EXPECT_EQ(readOut()->intValue(), c.shown) << c.speed;
        EXPECT_EQ(unit()->text(), c.unit);
    }
}

TEST_F(ControlMenuWidgetTest, ChangingTheUnitConvertsTheShownSpeed) {
    // Changing the unit converts the speed already shown without a new showSpeed call.
    // resetControls zeroes the read-out but keeps the unit.
    bar.showSpeed(100);
    operations.kmh = false;
    bar.refreshSpeedUnit();
    EXPECT_EQ(readOut()->intValue(), 62);
    bar.resetControls();
    EXPECT_EQ(readOut()->intValue(), 0);
    EXPECT_EQ(unit()->text(), "MPH");
}
