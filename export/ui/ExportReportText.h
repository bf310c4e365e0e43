// What an export did, in words for the export dialog: a headline and one line per channel and
// per stretch of the range that no file holds.
#pragma once

#include "ExportReport.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace korvex {

struct ExportReportText {
    QString headline;
    QStringList details;
    bool problem = false; // something asked for is missing: files, captions or parts of the range
};

// `start` and `end` are the range asked for (seconds since 1970), for "nothing recorded".
ExportReportText describeExport(const ExportReport& report, int64_t start, int64_t end);

} // namespace korvex
