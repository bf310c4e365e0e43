#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool frames PATH --entry N [--channel C] [--backward] [--limit K] [--json]
//                   [--password TEXT]
int runFrames(const QStringList& args);

} // namespace korvex::cli
