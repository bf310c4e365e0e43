#include "SmartBackupNames.h"

#include <QFileInfo>

namespace korvex {

QString firstFreeBackupName(const QString& folder) {
    for (int n = 0;; ++n) {
        const QString candidate = QStringLiteral("%1/backup%2.smb").arg(folder).arg(n);
        const QFileInfo info(candidate);
        // A dangling link is a taken name too: writing through it would create its target.
        if (!info.exists() && !info.isSymLink())
            return candidate;
    }
}

} // namespace korvex
