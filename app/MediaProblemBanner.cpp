/*
 * Shows a closable message frame centred over its parent. The frame starts hidden. showProblem
 * sets the two labels, re-centres the frame in its parent's rect and raises it, and the Close
 * button hides it again.
 */
#include "MediaProblemBanner.h"

#include "ui_MediaProblemBanner.h"

#include <algorithm>

namespace korvex {

namespace {
constexpr int kMaximumWidth = 600;
constexpr int kSideMargin = 20;
} // namespace

MediaProblemBanner::MediaProblemBanner(QWidget* parent)
    : QFrame(parent), ui(std::make_unique<Ui::MediaProblemBanner>()) {
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

MediaProblemBanner::~MediaProblemBanner() = default;

void MediaProblemBanner::showProblem(const QString& headline, const QString& detail) {
    ui->headlineLabel->setText(headline);
    ui->detailLabel->setText(detail);
    if (parentWidget())
        placeIn(parentWidget()->rect());
    show();
    raise();
}

QString MediaProblemBanner::headline() const {
    return ui->headlineLabel->text();
}

QString MediaProblemBanner::detail() const {
    return ui->detailLabel->text();
}

void MediaProblemBanner::placeIn(const QRect& area) {
    // Width is at most 600 and keeps a 20-pixel margin on each side. For example, a 500-wide area
    // gives 460, a 1000-wide area gives 600, and a 30-wide area gives 0.
    const int width = std::max(0, std::min(kMaximumWidth, area.width() - 2 * kSideMargin));
    // The height comes from heightForWidth when that is positive, otherwise from the layout, and
    // never exceeds the area.
    const int height =
        std::min(area.height(), heightForWidth(width) > 0 ? heightForWidth(width)
                                                          : layout()->totalHeightForWidth(width));
    setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2,
                width, height);
}

} // namespace korvex
