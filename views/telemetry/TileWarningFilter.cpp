/*
 * Puts a process-wide Qt message handler in front of the one installed before it. Each tile-fetch
 * failure warning is posted as a signal to a notifier that lives on the installing thread. The
 * warning text itself is passed on at most once per quiet period, and the time of the last passed
 * warning is shared under a mutex.
 */
#include "TileWarningFilter.h"

#include <QElapsedTimer>
#include <QMutex>

namespace korvex {

namespace {

// One minute: a warning at 0 ms passes, warnings at 30000 and 59999 ms are dropped, and one at
// 60000 ms passes.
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
    if (message.startsWith(QLatin1String("QGeoTileRequestManager: Failed to fetch tile"))) {
        const QString error = tileFailureError(message);
        TileFailureNotifier* notifier = tileFailureNotifier();
        // The call is queued, so the signal is emitted on the notifier's thread even when the
        // warning came from another thread.
        QMetaObject::invokeMethod(
            notifier, [notifier, error] { emit notifier->tileFailed(error); },
            Qt::QueuedConnection);
    }
    {
        QMutexLocker lock(&filterMutex);
        // Only the decision and its timestamp are held under the lock; the previous handler runs
        // outside it.
        if (!passTileWarning(message, monotonicClock().elapsed(), lastTileWarningMs))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

TileFailureNotifier* tileFailureNotifier() {
    // Never deleted: the message handler may still post to it while the program ends.
    static TileFailureNotifier* notifier = new TileFailureNotifier;
    return notifier;
}

QString tileFailureError(const QString& message) {
    if (!message.startsWith(QLatin1String("QGeoTileRequestManager: Failed to fetch tile")))
        return QString();
    const QString marker = QStringLiteral("Last error message was: '");
    const int at = message.indexOf(marker);
    if (at < 0)
        return QString();
    QString error = message.mid(at + marker.size());
    if (error.endsWith(QLatin1Char('\'')))
        error.chop(1);
    return error;
}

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
    // Starting the clock here makes elapsed times count from installation rather than from the
    // first warning.
    monotonicClock();
    tileFailureNotifier(); // made on the installing (interface) thread
    previousHandler = qInstallMessageHandler(filteringHandler);
}

} // namespace korvex
