#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool settings PATH [--json] [--set KEY=VALUE ...] [--password TEXT]
int runSettings(const QStringList& args);

} // namespace korvex::cli
