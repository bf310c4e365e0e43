// Backup of per-recording media: plain copies of the chosen recording files in a folder. Each
// copy is written under a temporary name, compared with its source and only then named; no file
// is replaced and no file is copied onto itself. A failure removes the copies this run made.
#pragma once

#include "SmartBackup.h"

namespace korvex {

struct CopyRequest {
    QString folder;    // must exist
    QStringList files; // recording files, copied under their own names
};

// Runs on the calling thread; blocking.
BackupResult copyRecordingFiles(const CopyRequest& request, const BackupControl& control);

} // namespace korvex
