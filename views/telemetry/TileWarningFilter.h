// Without a network the map's tile loader warns once for every tile it gives up on, which
// floods the diagnostic stream while the map follows the vehicle. The filter lets one such
// warning through per minute and passes every other message on unchanged. Every such warning
// is also reported to the map views, which tell the user in the map area.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace korvex {

// Chains a message handler in front of the one installed now. Safe to call repeatedly.
void installTileWarningFilter();

// Reports the tile loader's failures. Lives on the thread that first asked for it (the
// interface thread); the message handler posts to it from whichever thread warned.
class TileFailureNotifier : public QObject {
    Q_OBJECT
signals:
    // `error`: the loader's last error text for the tile it gave up on.
    void tileFailed(const QString& error);
};
TileFailureNotifier* tileFailureNotifier();

// The loader's error text inside a "Failed to fetch tile" warning; empty for other messages.
QString tileFailureError(const QString& message);

// The filter's decision: true when `message` is to be written at time `nowMs` (a monotonic
// clock in milliseconds). `lastPassedMs` holds the time of the last tile warning let through,
// or a negative value when none was.
bool passTileWarning(const QString& message, int64_t nowMs, int64_t& lastPassedMs);

} // namespace korvex
