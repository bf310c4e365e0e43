// The application's dark look: the Fusion style with a dark palette, a one point larger
// application font and the compiled-in style sheet.
#pragma once

#include <QProxyStyle>

class QApplication;

namespace korvex {

class DarkStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the Fusion style shared by every DarkStyle.
    DarkStyle();
    // Wraps `style` and takes ownership of it, as QProxyStyle does.
    explicit DarkStyle(QStyle* style);
    ~DarkStyle() override;

    // The Fusion style shared by all DarkStyle instances, created on first use.
    static QStyle* sharedFusion();

    void polish(QPalette& palette) override;
    void polish(QApplication* app) override;
    using QProxyStyle::polish;

private:
    // Setting the first application style sheet re-installs the application style, and Qt
    // polishes the application again from inside our own polish.
    bool polishingApplication_ = false;
};

} // namespace korvex
