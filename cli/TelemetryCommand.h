#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool telemetry PATH (--entry N | --trip K) [--format csv|gpx|kml|json] [--password TEXT]
int runTelemetry(const QStringList& args);

} // namespace korvex::cli
