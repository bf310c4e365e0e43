#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool trips PATH [--json] [--password TEXT]
int runTrips(const QStringList& args);

} // namespace korvex::cli
