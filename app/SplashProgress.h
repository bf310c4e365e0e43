// The start-up splash: three seconds with a growing bar and a percentage.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <functional>

class QSplashScreen;

namespace korvex {

constexpr int kSplashMillis = 3000;
constexpr int kSplashWidth = 640;

// Percentage shown after `elapsedMs`.
int splashPercent(qint64 elapsedMs);
// The bar painted for a percentage: 30 pixels along the bottom, growing to the full width.
// At 0 % its right edge is x = -1, so nothing shows.
QRect splashBarRect(int percent);
QString splashMessage(int percent);

// Shows the splash on `picture` until more than 2,999 ms have passed, repainting the bar and
// the message and processing events on every turn. `elapsed` supplies the milliseconds so far.
void runSplashProgress(QSplashScreen& splash, QPixmap& picture,
                       const std::function<qint64()>& elapsed);

} // namespace korvex
