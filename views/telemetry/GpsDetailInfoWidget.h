// The G-sensor graph under the timeline: the whole recording's X, Y and Z trace with a cursor
// at the playback position.
#pragma once

#include "RecordFormat.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace QtCharts {
class QChart;
}

namespace korvex {

class GSensorSource;
class MyQChartView;
class SlideWidget;

class GpsDetailInfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit GpsDetailInfoWidget(GSensorSource* source, QWidget* parent = nullptr);
    ~GpsDetailInfoWidget() override;

    // Arms the graph for catalogue entry `index` spanning start..end (seconds since 1970).
    void setRecording(int index, int64_t start, int64_t end);
    // Moves the cursor to the frame time and reports the sample under it.
    void showTime(int index, uint32_t seconds, uint32_t microseconds);
    // Rebuilds the chart from the source's samples.
    void redraw();
    // Nothing armed and an empty graph, as when other media are opened.
    void clear();

    // Expanded leaves less head room above the largest value. Redraws only on a change.
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }

    int lowerBound() const { return lowerBound_; }
    int upperBound() const { return upperBound_; }
    int cursorX() const;
    int sampleCount() const { return static_cast<int>(samples_.size()); }
    QtCharts::QChart* chart() const { return chart_; }

signals:
    // The axis values of the sample under the cursor.
    void sampleUnderCursor(int x, int y, int z);
    void redrawn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveCursor(int x);

    GSensorSource* source_;
    std::vector<TelemetrySample> samples_;
    int lowerBound_ = 0;
    int upperBound_ = 0;
    bool expanded_ = false;
    int index_ = -1; // nothing armed yet
    int64_t start_ = 0;
    int32_t total_ = 0; // microseconds, as the timeline counts them
    QtCharts::QChart* chart_;
    MyQChartView* view_;
    SlideWidget* cursor_;
};

} // namespace korvex
