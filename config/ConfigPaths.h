// Paths of the viewer's local files in the "DudadIda" folder.
#pragma once

#include <QString>
#include <QStringList>

namespace korvex::config {

QString documentsDir();      // the user's documents location
QString configIniPath();     // localConfigDir() + "/config.ini"
QString configBrixIniPath(); // localConfigDir() + "/configbrix.ini"

// Creates localConfigDir() and the given subfolders of it when missing; false if one is missing
// afterwards.
bool ensureLocalFolders(const QStringList& subfolders);

} // namespace korvex::config
