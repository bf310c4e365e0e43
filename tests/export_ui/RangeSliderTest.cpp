#include "RangeSlider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvex {
namespace {

// A move with the left button held: QTest's own move only places the cursor.
void dragTo(QWidget& widget, QPoint to) {
    QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// A slider laid out at `width` x 21 with the range [0, maximum] and both handles set.
struct SliderAt {
    explicit SliderAt(int width, int32_t maximum, int32_t lower, int32_t upper) {
        slider.resize(width, 21);
        slider.setMinimum(0);
        slider.setMaximum(maximum);
        slider.setLowerValue(lower);
        slider.setUpperValue(upper);
    }
    RangeSlider slider;
};

TEST(RangeSlider, HandlesSitWhereTheValuesPutThem) {
    // Usable length 200 - 24 = 176 over a span of 100 seconds.
    SliderAt s(200, 100, 25, 75);
    EXPECT_EQ(s.slider.lowerHandleLeft(), int(25 / 100.0 * 176 + 1));
    EXPECT_EQ(s.slider.upperHandleLeft(), int(75 / 100.0 * 176 + 1 + 11));
    s.slider.setLowerValue(0);
    s.slider.setUpperValue(100);
    EXPECT_EQ(s.slider.lowerHandleLeft(), 1);
    EXPECT_EQ(s.slider.upperHandleLeft(), 176 + 1 + 11); // at the right end
}

TEST(RangeSlider, EmptySpanAndNarrowWidgetsNeverDivideByZero) {
    struct Case {
        int width;
        int32_t maximum;
    };
    // A media of one second (span 0), and widgets no wider than the two handles.
    for (const Case c : {Case{200, 0}, Case{24, 100}, Case{10, 100}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " px, span " << c.maximum);
        SliderAt s(c.width, c.maximum, 0, c.maximum);
        EXPECT_GE(s.slider.lowerHandleLeft(), 0);
        EXPECT_GE(s.slider.upperHandleLeft(), s.slider.lowerHandleLeft());
        s.slider.show();
        QTest::mousePress(&s.slider, Qt::LeftButton, {}, QPoint(2, 10));
        dragTo(s.slider, QPoint(std::max(3, c.width - 2), 10));
        QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, QPoint(std::max(3, c.width - 2), 10));
        EXPECT_GE(s.slider.lowerValue(), 0);
        EXPECT_LE(s.slider.lowerValue(), s.slider.upperValue());
        EXPECT_LE(s.slider.upperValue(), c.maximum);
        s.slider.grab(); // paints without faulting
    }
}

TEST(RangeSlider, RangeSettersSwapAndClampTheHandles) {
    RangeSlider slider;
    QSignalSpy ranges(&slider, &RangeSlider::rangeChanged);
    slider.setMinimum(0);
    slider.setMaximum(50);
    slider.setLowerValue(-5);
    slider.setUpperValue(80);
    EXPECT_EQ(slider.lowerValue(), 0);
    EXPECT_EQ(slider.upperValue(), 50);
    // A minimum above the maximum swaps the two; the handles follow into the new range.
    slider.setMinimum(60);
    EXPECT_EQ(slider.minimum(), 50);
    EXPECT_EQ(slider.maximum(), 60);
    EXPECT_EQ(slider.span(), 10);
    EXPECT_EQ(slider.lowerValue(), 50); // pulled up into the new range
    EXPECT_EQ(slider.upperValue(), 50);
    EXPECT_EQ(ranges.count(), 3);
    EXPECT_EQ(ranges.last().at(0).toInt(), 50);
    EXPECT_EQ(ranges.last().at(1).toInt(), 60);
}

TEST(RangeSlider, DraggingTheHandlesMovesTheValuesAndKeepsThemInOrder) {
    SliderAt s(200, 100, 0, 100);
    s.slider.show();
    QSignalSpy lowers(&s.slider, &RangeSlider::lowerValueChanged);
    // Grab the lower handle at its centre and drag it to the middle of the groove.
    const QPoint lowerCentre(s.slider.lowerHandleLeft() + 5, 10);
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, lowerCentre);
    dragTo(s.slider, QPoint(6 + 88, 10));
    EXPECT_EQ(s.slider.lowerValue(), 50);
    ASSERT_FALSE(lowers.isEmpty());
    EXPECT_EQ(lowers.last().at(0).toInt(), 50);
    // Dragging it past the upper handle stops it at the upper value.
    dragTo(s.slider, QPoint(199, 10));
    EXPECT_EQ(s.slider.lowerValue(), s.slider.upperValue());
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, QPoint(199, 10));

    // The upper handle dragged below the lower one stops at the lower value.
    s.slider.setLowerValue(20);
    s.slider.setUpperValue(100);
    const QPoint upperCentre(s.slider.upperHandleLeft() + 5, 10);
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, upperCentre);
    dragTo(s.slider, QPoint(17 + 132, 10));
    EXPECT_EQ(s.slider.upperValue(), 75);
    dragTo(s.slider, QPoint(2, 10));
    EXPECT_EQ(s.slider.upperValue(), 20);
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, QPoint(2, 10));
}

TEST(RangeSlider, ClicksInTheGrooveStepTheNearestHandle) {
    SliderAt s(200, 100, 50, 60);
    s.slider.show();
    // Left of the lower handle: a tenth of the span down; right of the upper: a tenth up.
    QTest::mouseClick(&s.slider, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(s.slider.lowerValue(), 40);
    QTest::mouseClick(&s.slider, Qt::LeftButton, {}, QPoint(195, 10));
    EXPECT_EQ(s.slider.upperValue(), 70);
    // Steps stop at the ends; a small span steps by one.
    SliderAt small(200, 5, 0, 4);
    small.slider.show();
    QTest::mouseClick(&small.slider, Qt::LeftButton, {}, QPoint(195, 10));
    EXPECT_EQ(small.slider.upperValue(), 5);
    QTest::mouseClick(&small.slider, Qt::LeftButton, {}, QPoint(195, 10));
    EXPECT_EQ(small.slider.upperValue(), 5);
}

} // namespace
} // namespace korvex
