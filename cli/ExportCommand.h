#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool export PATH --from TIME --to TIME --out BASE [--channels all|0,1,..] [--audio]
//     [--subtitles date,speed,location] [--overwrite] [--password TEXT]
int runExport(const QStringList& args);

} // namespace korvex::cli
