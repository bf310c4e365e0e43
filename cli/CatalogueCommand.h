#pragma once

#include <QStringList>

namespace korvex::cli {

// korvex-tool catalogue [PATH] [--password TEXT] [--json]
int runCatalogue(const QStringList& args);

} // namespace korvex::cli
