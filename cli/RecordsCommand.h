#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool records PATH --entry N [--backward] [--json] [--password TEXT]
int runRecords(const QStringList& args);

} // namespace korvex::cli
