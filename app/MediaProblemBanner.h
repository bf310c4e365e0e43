// The message area over the video grid that tells the user why media could not be opened (or
// that no card was found). It covers only the grid: the rest of the window stays usable, and the
// next media that open, or its Close button, take it away.
#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class MediaProblemBanner;
}

namespace korvex {

class MediaProblemBanner : public QFrame {
    Q_OBJECT
public:
    explicit MediaProblemBanner(QWidget* parent);
    ~MediaProblemBanner() override;

    void showProblem(const QString& headline, const QString& detail);
    QString headline() const;
    QString detail() const;
    // Centres the banner in `area` (its parent's coordinates), at most 600 pixels wide.
    void placeIn(const QRect& area);

private:
    std::unique_ptr<Ui::MediaProblemBanner> ui;
};

} // namespace korvex
