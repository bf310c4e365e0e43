/*
 * Patches the settings block of a bank medium's index file in place, leaving every other byte of
 * the file as it was.
 */
#include "MediaSettingsWriter.h"

#include "osal_log.h"

#include <QFile>

namespace korvex::config {

int writeMediaSettings(const QString& indexPath, const uint8_t* block) {
    QFile file(indexPath);
    // ExistingOnly keeps open from creating the file, and the absence of Truncate keeps its other
    // contents.
    if (indexPath.isEmpty() || !file.exists() ||
        !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        LOG_ERROR("File not found!!!");
        return -1;
    }
    if (!file.seek(kMediaSettingsOffset)) {
        LOG_ERROR("Fail to file seek!! %lld\n", static_cast<long long>(kMediaSettingsOffset));
        return -1;
    }
    const qint64 put = file.write(reinterpret_cast<const char*>(block), kMediaSettingsSize);
    if (put != kMediaSettingsSize || !file.flush()) {
        LOG_ERROR("Fail to file write!! %d::%d\n", kMediaSettingsSize, int(put));
        return -1;
    }
    return 0;
}

} // namespace korvex::config
