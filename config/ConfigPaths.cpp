/*
 * Builds every local path from the documents location plus "/DudadIda", so moving localConfigDir()
 * moves all of them; ensureLocalFolders creates that folder and any chosen subfolders on demand.
 */
#include "ConfigPaths.h"

#include "DeviceConfigFile.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace korvex::config {

QString documentsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString localConfigDir() {
    return documentsDir() + "/DudadIda";
}

QString configIniPath() {
    return localConfigDir() + "/config.ini";
}

QString configBrixIniPath() {
    return localConfigDir() + "/configbrix.ini";
}

// Variants 1, 3 and 4 share one file name; any other variant but 255 gets an empty path.
QString localConfigPath(int variant) {
    switch (variant) {
    case 1:
    case 3:
    case 4:
        return localConfigDir() + "/DudadIda.cfg";
    case 255:
        return localConfigDir() + "/DudadIdaTest.cfg";
    default:
        return QString();
    }
}

bool ensureLocalFolders(const QStringList& subfolders) {
    QDir dir;
    bool ok = dir.mkpath(localConfigDir());
    for (const QString& sub : subfolders)
        ok = dir.mkpath(localConfigDir() + "/" + sub) && ok;
    return ok;
}

} // namespace korvex::config
