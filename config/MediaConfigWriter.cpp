/*
 * Puts a saved configuration onto the media. copyConfigToMedia checks the local file's size and
 * hands its bytes to replaceFileContent, which swaps them in through a temporary file; the caller
 * then writes the ".mod" marker. Each function logs and returns -1 on its first failure. Only the
 * two writers report the reason through the optional error string.
 */
#include "MediaConfigWriter.h"

#include "DeviceConfigFile.h"
#include "osal_log.h"

#include <QFile>
#include <QSaveFile>

namespace korvex::config {

namespace {
constexpr char kModMarkerText[] = "config::1 "; // "config::" then "1" and a blank: 10 characters
}

QString modMarkerPath(const QString& mediaConfigPath) {
    return mediaConfigPath + ".mod";
}

int writeModMarker(const QString& mediaConfigPath, QString* error) {
    QFile marker(modMarkerPath(mediaConfigPath));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        LOG_ERROR("Fail to file open!!! %s\n", qUtf8Printable(marker.fileName()));
        if (error)
            *error = marker.errorString();
        return -1;
    }
    // sizeof counts the trailing zero, so 11 - 1 = 10 characters go to the file.
    const qint64 size = qint64(sizeof kModMarkerText - 1);
    const qint64 put = marker.write(kModMarkerText, size);
    // The flush is checked too, since buffered bytes could otherwise fail to reach the file
    // unnoticed.
    if (put != size || !marker.flush()) {
        LOG_ERROR("Fail to file write!! %d::%d\n", int(size), int(put));
        if (error)
            *error = marker.errorString();
        return -1;
    }
    return 0;
}

int replaceFileContent(const QString& path, const QByteArray& content, QString* error) {
    QSaveFile file(path); // temporary name in the same folder, renamed into place on commit
    if (!file.open(QIODevice::WriteOnly)) {
        LOG_ERROR("Fail to file open!!! %s\n", qUtf8Printable(path));
        if (error)
            *error = file.errorString();
        return -1;
    }
    const qint64 put = file.write(content);
    if (put != content.size()) {
        LOG_ERROR("Fail to file write!! %d::%d\n", int(content.size()), int(put));
        if (error)
            *error = file.errorString();
        // cancelWriting makes the following commit drop the temporary file and return false,
        // leaving the target as it was.
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return -1;
    }
    if (!file.commit()) {
        LOG_ERROR("Fail to file write!! %s\n", qUtf8Printable(file.errorString()));
        if (error)
            *error = file.errorString();
        return -1;
    }
    return 0;
}

int copyConfigToMedia(const QString& localPath, const QString& mediaConfigPath) {
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly)) {
        LOG_ERROR("File not found!!!");
        return -1;
    }
    const QByteArray content = local.readAll();
    // A local file of any other size is refused before the media file is opened, so a truncated
    // local copy never replaces the media's file.
    if (content.size() != kConfigFileSize) {
        LOG_ERROR("Fail to file read!! %d::%d\n", kConfigFileSize, int(content.size()));
        return -1;
    }
    return replaceFileContent(mediaConfigPath, content);
}

} // namespace korvex::config
