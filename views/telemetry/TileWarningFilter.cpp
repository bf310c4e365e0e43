#include "TileWarningFilter.h"

#include <QElapsedTimer>
#include <QMutex>

namespace korvex {

namespace {

constexpr int64_t kQuietPeriodMs = 60 * 1000;

QtMessageHandler previousHandler = nullptr;
QMutex filterMutex;
int64_t lastTileWarningMs = -1;

QElapsedTimer& monotonicClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

void filteringHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&filterMutex);
        if (!passTileWarning(message, monotonicClock().elapsed(), lastTileWarningMs))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool passTileWarning(const QString& message, int64_t nowMs, int64_t& lastPassedMs) {
    if (!message.startsWith(QLatin1String("QGeoTileRequestManager: Failed to fetch tile")))
        return true;
    if (lastPassedMs >= 0 && nowMs - lastPassedMs < kQuietPeriodMs)
        return false;
    lastPassedMs = nowMs;
    return true;
}

void installTileWarningFilter() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    monotonicClock();
    previousHandler = qInstallMessageHandler(filteringHandler);
}

} // namespace korvex
