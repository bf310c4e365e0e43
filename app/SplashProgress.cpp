/*
 * Drives the splash screen's loading bar until kSplashMillis have passed. On each pass it turns
 * the elapsed time into a percentage, shows that percentage as a message and paints the bar up to
 * it. It then sets the picture on the splash and processes events, so the splash repaints.
 */
#include "SplashProgress.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSplashScreen>

namespace korvex {

int splashPercent(qint64 elapsedMs) {
    // For example, an elapsed time of half of kSplashMillis gives 50. The cast truncates.
    return static_cast<int>(elapsedMs / double(kSplashMillis) * 100.0);
}

QRect splashBarRect(int percent) {
    // At 0 percent, right is -1, so the rectangle's width is 0. At 100 percent, the bar spans the
    // whole width of kSplashWidth.
    const int right = static_cast<int>(percent / 100.0 * kSplashWidth) - 1;
    return QRect(QPoint(0, 330), QPoint(right, 359));
}

QString splashMessage(int percent) {
    return QCoreApplication::translate("main", "Loading : %1%...").arg(percent);
}

void runSplashProgress(QSplashScreen& splash, QPixmap& picture,
                       const std::function<qint64()>& elapsed) {
    for (;;) {
        const qint64 ms = elapsed();
        // Stops as soon as the elapsed time reaches kSplashMillis.
        if (ms > kSplashMillis - 1)
            break;
        const int percent = splashPercent(ms);
        splash.showMessage(splashMessage(percent), Qt::AlignRight | Qt::AlignBottom, Qt::white);
        const QRect bar = splashBarRect(percent);
        // A zero-width bar at 0 percent paints nothing. Paint builds up on the same picture, so
        // the bar only ever grows.
        if (bar.width() > 0 && !picture.isNull()) {
            QPainter painter(&picture);
            painter.fillRect(bar, QColor(144, 0, 0));
        }
        splash.setPixmap(picture);
        QCoreApplication::processEvents();
    }
}

} // namespace korvex
