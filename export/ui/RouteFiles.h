// The route of an exported range written beside its videos: "<base>.gpx", "<base>.csv" and
// "<base>.kml", for map programs and spreadsheets.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace korvex {

class Reader;

struct RouteFilesResult {
    enum class State {
        Written, // every file was written or, without overwrite, left as it was
        Stopped, // stopped before the files were written: none was
        Failed,  // a file could not be written (reason says why); files already written stay
    };
    State state = State::Written;
    QStringList written; // paths
    QStringList kept;    // existing paths left untouched because overwrite was off
    QString reason;
    int positions = 0; // valid GPS fixes in the range
};

// "<base>.gpx", "<base>.csv", "<base>.kml".
QStringList routeFilePaths(const QString& basePath);

// Reads the telemetry of [start, end] through the store's export cursor and writes the three
// files, each under a temporary name that is renamed into place once complete. Must not run
// while an export uses the same store; `stop` is asked once per record. Any thread.
RouteFilesResult saveRouteFiles(Reader& store, const QString& basePath, int64_t start, int64_t end,
                                bool overwrite, const std::function<bool()>& stop);

// One line for the user.
QString routeFilesMessage(const RouteFilesResult& result);

} // namespace korvex
