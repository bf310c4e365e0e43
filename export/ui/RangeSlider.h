// A horizontal slider with two handles choosing a range [lower, upper] inside
// [minimum, maximum]: the export dialog's range within the media's span, in seconds.
#pragma once

#include <QWidget>

#include <cstdint>

namespace korvex {

class RangeSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHandleSize = 11;
    // Pixels of the width that the two handles take up and that values are not spread over.
    static constexpr int kHandlesLength = 24;

    explicit RangeSlider(QWidget* parent = nullptr);

    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    int32_t lowerValue() const { return lower_; }
    int32_t upperValue() const { return upperValue_; }
    int32_t span() const { return span_; }

    // Left edges of the two handles in widget pixels.
    int lowerHandleLeft() const;
    int upperHandleLeft() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public slots:
    // Keep minimum <= maximum by swapping; both re-apply the handles' values and emit
    // rangeChanged.
    void setMinimum(int value);
    void setMaximum(int value);
    // Clamp to [minimum, maximum], store and emit. Lower <= upper is kept by the mouse, not here.
    void setLowerValue(int value);
    void setUpperValue(int value);

signals:
    void lowerValueChanged(int value);
    void upperValueChanged(int value);
    void rangeChanged(int minimum, int maximum);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Handle { None, Lower, Upper };

    // Length in pixels the values are spread over; at least 1 so a narrow widget never divides
    // by zero or a negative length.
    int usableLength() const;
    // Pixel offset of `value` along the usable length; 0 for an empty span.
    double offsetOf(int value) const;
    // The value whose offset is `pixels` along the usable length.
    int32_t valueAtOffset(double pixels) const;
    int32_t clamp(int value) const;
    int32_t step() const;
    void rangeUpdated();

    int32_t minimum_ = 0;
    int32_t maximum_ = 100;
    int32_t lower_ = 0;
    int32_t upperValue_ = 100;
    int32_t span_ = 100;
    Handle dragged_ = Handle::None;
    int grabOffset_ = 0;
};

} // namespace korvex
