#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool still PATH --entry N --channel C --frame K --out FILE [--overwrite]
//                      [--password TEXT]
int runStill(const QStringList& args);

} // namespace korvex::cli
