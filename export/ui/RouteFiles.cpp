/*
 * Writes the route of a time range as GPX, CSV and KML files sharing one base path. saveRouteFiles
 * collects the route once, then goes through kFormats in order. It skips existing files unless
 * overwrite is set and stops at the first file that fails. routeFilePaths lists the same names
 * from the same table, and routeFilesMessage turns the result into one line.
 */
#include "RouteFiles.h"

#include "RouteCollector.h"
#include "RouteWriters.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace korvex {

namespace {

using RouteWriter = void (*)(QTextStream&, const Route&);

struct RouteFormat {
    const char* extension;
    RouteWriter write;
};

// This order sets the order in which files are written, listed and reported; a failure leaves the
// later formats unwritten.
constexpr RouteFormat kFormats[] = {
    {".gpx", writeRouteGpx},
    {".csv", writeRouteCsv},
    {".kml", writeRouteKml},
};

// Empty on success, else why the file could not be written.
QString writeRouteFile(const QString& path, const Route& route, RouteWriter write) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    QTextStream out(&file);
    out.setCodec("UTF-8");
    write(out, route);
    out.flush();
    // Both the stream status and the file error are checked; the error text is taken before
    // cancelWriting discards the temporary file.
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString names(const QStringList& paths) {
    QStringList list;
    for (const QString& path : paths)
        list << QFileInfo(path).fileName();
    return list.join(QStringLiteral(", "));
}

} // namespace

QStringList routeFilePaths(const QString& basePath) {
    QStringList paths;
    for (const RouteFormat& format : kFormats)
        paths << basePath + QLatin1String(format.extension);
    return paths;
}

RouteFilesResult saveRouteFiles(Reader& store, const QString& basePath, int64_t start, int64_t end,
                                bool overwrite, const std::function<bool()>& stop) {
    RouteFilesResult result;
    Route route = collectRoute(store, start, end, stop);
    // Checked after collecting, so a stop during collection writes no file at all.
    if (stop && stop()) {
        result.state = RouteFilesResult::State::Stopped;
        return result;
    }
    // The route is named after the last part of the base path; e.g. a base path ending in trip
    // gives the name trip.
    route.name = QFileInfo(basePath).fileName();
    result.positions = route.validPoints();
    for (const RouteFormat& format : kFormats) {
        const QString path = basePath + QLatin1String(format.extension);
        // Without overwrite an existing file is kept and reported, not treated as a failure.
        if (!overwrite && QFileInfo::exists(path)) {
            result.kept << path;
            continue;
        }
        const QString why = writeRouteFile(path, route, format.write);
        if (!why.isEmpty()) {
            result.state = RouteFilesResult::State::Failed;
            result.reason = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
            return result;
        }
        result.written << path;
    }
    return result;
}

QString routeFilesMessage(const RouteFilesResult& result) {
    switch (result.state) {
    case RouteFilesResult::State::Stopped:
        return QStringLiteral("Route: stopped; no route file was written.");
    case RouteFilesResult::State::Failed:
        return QStringLiteral("Route: could not be saved (%1).").arg(result.reason);
    case RouteFilesResult::State::Written:
        break;
    }
    QStringList parts;
    if (!result.written.isEmpty())
        parts << QStringLiteral("saved %1 with %2 positions")
                     .arg(names(result.written))
                     .arg(result.positions);
    if (!result.kept.isEmpty())
        parts << QStringLiteral("%1 already existed and was left as it is").arg(names(result.kept));
    // The no-position note is added only when something was written.
    if (result.positions == 0 && !result.written.isEmpty())
        parts << QStringLiteral("the range holds no valid GPS position");
    return QStringLiteral("Route: %1.").arg(parts.join(QStringLiteral("; ")));
}

} // namespace korvex
