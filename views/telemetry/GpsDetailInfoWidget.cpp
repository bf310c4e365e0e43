/*
 * Draws the loaded recording's G-sensor trace and moves a one-pixel cursor over it as playback
 * reports times. setRecording arms the graph with a catalogue index and a time span, then redraws
 * from the GSensorSource. showTime maps a frame time to a pixel by the share of the recording
 * already played, then emits the values of the sample under that pixel. A report for another index
 * re-arms the graph from the source's loaded span instead of moving the cursor. samples_ holds the
 * drawn samples, so the cursor lookup reads the same data the chart shows.
 */
#include "GpsDetailInfoWidget.h"

#include "GSensorSource.h"
#include "MyQChartView.h"
#include "PlaybackPosition.h"
#include "SlideWidget.h"

#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>

#include <algorithm>

using QtCharts::QChart;
using QtCharts::QLineSeries;

namespace korvex {

namespace {

QLineSeries* newSeries(const QColor& colour, const QVector<QPointF>& points) {
    auto* series = new QLineSeries;
    series->setPen(QPen(colour, 2));
    series->replace(points);
    return series;
}

} // namespace

GpsDetailInfoWidget::GpsDetailInfoWidget(GSensorSource* source, QWidget* parent)
    : QWidget(parent), source_(source), chart_(new QChart) {
    setFixedHeight(80);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->setBackgroundRoundness(0);
    chart_->setBackgroundVisible(false);
    // The chart fills the widget with no margins, background or legend, so sample index 0 sits at
    // the left edge where the cursor starts.
    chart_->legend()->hide();

    view_ = new MyQChartView(chart_, this);
    layout->addWidget(view_);
    // The cursor is a child of this widget but outside the layout, so it floats over the chart
    // wherever moveCursor puts it.
    cursor_ = new SlideWidget(this);
    moveCursor(0);
}

GpsDetailInfoWidget::~GpsDetailInfoWidget() = default;

void GpsDetailInfoWidget::redraw() {
    // removeAllSeries deletes the previous series, which the chart owned.
    chart_->removeAllSeries();
    samples_ = source_ ? source_->gsensorSamples() : std::vector<TelemetrySample>{};

    // largest starts at 0, so all-negative samples leave it at 0. Example: largest 850 gives
    // upperBound 1150, or 950 when expanded.
    int largest = 0;
    QVector<QPointF> xs, ys, zs, lows, highs;
    for (const TelemetrySample& s : samples_)
        largest = std::max({largest, int(s.x), int(s.y), int(s.z)});
    lowerBound_ = 0;
    upperBound_ = largest + (expanded_ ? 100 : 300);
    // The horizontal axis is the sample index, not time; showTime relies on this to map a pixel to
    // a sample.
    for (size_t i = 0; i < samples_.size(); ++i) {
        const qreal n = qreal(i);
        xs.append({n, qreal(samples_[i].x)});
        ys.append({n, qreal(samples_[i].y)});
        zs.append({n, qreal(samples_[i].z)});
        lows.append({n, qreal(lowerBound_)});
        highs.append({n, qreal(upperBound_)});
    }
    // The two invisible bound series only stretch the automatic vertical range.
    chart_->addSeries(newSeries(QColor(255, 165, 0), xs));
    chart_->addSeries(newSeries(QColor(255, 255, 0), ys));
    chart_->addSeries(newSeries(QColor(0, 255, 0), zs));
    chart_->addSeries(newSeries(Qt::transparent, lows));
    chart_->addSeries(newSeries(Qt::transparent, highs));
    // Axes are created after all five series, so the automatic range covers the bound lines too.
    chart_->createDefaultAxes();
    for (QtCharts::QAbstractAxis* axis : chart_->axes())
        axis->hide();
    // Raising the cursor keeps it above the chart view.
    cursor_->raise();
    emit redrawn();
}

void GpsDetailInfoWidget::setExpanded(bool expanded) {
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    redraw();
}

void GpsDetailInfoWidget::setRecording(int index, int64_t start, int64_t end) {
    index_ = index;
    start_ = start;
    // total_ is the recording's length on the timeline's position scale; showTime divides by it.
    total_ = playbackPosition(end - start, 0);
    redraw();
    // After a redraw the cursor returns to the left edge.
    moveCursor(0);
}

void GpsDetailInfoWidget::showTime(int index, uint32_t seconds, uint32_t microseconds) {
    // The given seconds are not used here; the graph is re-armed from the source's loaded span,
    // and the cursor waits for the next report.
    if (index != index_) {
        const RecordingSpan span = source_ ? source_->loadedRecordingSpan() : RecordingSpan{};
        setRecording(index, span.start, span.end);
        return;
    }
    // Times at or before the start keep the cursor at the left edge.
    if (int64_t(seconds) <= start_) {
        moveCursor(0);
        return;
    }
    const float w = float(width());
    int x = 0;
    // A recording without length (or one too long for the position counter) keeps the
    // cursor at the left edge instead of dividing by zero.
    if (total_ > 0) {
        const int32_t position = playbackPosition(int64_t(seconds) - start_, microseconds);
        // Example: width 600 with half of total_ elapsed gives x = 300.
        x = int(w / float(total_) * float(position));
    }
    // The clamp keeps x on the last pixel; max(0, ...) covers a zero width.
    x = std::clamp(x, 0, std::max(0, width() - 1));
    moveCursor(x);

    const int n = sampleCount();
    if (n == 0)
        return;
    // Example: width 600 and 200 samples give 3 pixels per sample, so x 300 picks sample 100; min
    // keeps k below n near the right edge.
    const float pixelsPerSample = w / float(n);
    int k = pixelsPerSample > 0 ? int(float(x) / pixelsPerSample) : 0;
    k = std::min(k, n - 1);
    emit sampleUnderCursor(samples_[k].x, samples_[k].y, samples_[k].z);
}

void GpsDetailInfoWidget::clear() {
    // -1 differs from every reported index, so the next showTime re-arms the graph.
    index_ = -1;
    start_ = 0;
    total_ = 0;
    chart_->removeAllSeries();
    samples_.clear();
    moveCursor(0);
    // Emitted so listeners refresh even though the chart is now empty.
    emit redrawn();
}

int GpsDetailInfoWidget::cursorX() const {
    return cursor_->x();
}

void GpsDetailInfoWidget::moveCursor(int x) {
    // One pixel wide and the widget's full height.
    cursor_->setGeometry(x, 0, 1, height());
}

void GpsDetailInfoWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height follows the widget; x stays put until the next showTime.
    cursor_->resize(1, height());
    cursor_->raise();
}

} // namespace korvex
