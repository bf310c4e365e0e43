// The name a new archive gets by default: the first "backup%d.smb" not yet taken in the folder,
// counting from 0, whatever order the folder lists its files in.
#pragma once

#include <QString>

namespace korvex {

QString firstFreeBackupName(const QString& folder);

} // namespace korvex
