// Stands in front of a pane until the channel's first picture arrives, showing the viewer's
// background picture. Clicks on it select the pane like clicks on the video do.
#pragma once

#include <QPoint>
#include <QWidget>

class QMouseEvent;

namespace Ui {
class BackgroundPane;
}

namespace korvex {

class BackgroundPane : public QWidget {
    Q_OBJECT

public:
    explicit BackgroundPane(int index, QWidget* parent = nullptr);
    ~BackgroundPane() override;

    int index() const { return index_; }
    // Set by the pane grid once the channel has a picture of its own.
    bool pictureShown() const { return pictureShown_; }
    void setPictureShown(bool shown) { pictureShown_ = shown; }

signals:
    void doubleClicked(int index);
    // Always without an event: a press here selects the pane but never opens the pop-up.
    void clicked(int index, QMouseEvent* event, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Ui::BackgroundPane* ui;
    int index_;
    bool pictureShown_ = false;
};

} // namespace korvex
