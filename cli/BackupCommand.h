#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool backup PATH --entries LIST --out FILE.smb [--password TEXT] (bank media)
// korvex-tool backup PATH --entries LIST --out FOLDER (per-recording media)
int runBackup(const QStringList& args);

} // namespace korvex::cli
