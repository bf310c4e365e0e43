/*
 * Builds the file names of an export by joining a folder and a name, then adding the channel
 * number and each file's extension.
 */
#include "ExportPaths.h"

namespace korvex {

QString exportBasePath(const QString& folder, const QString& name) {
    QString dir = folder;
    // The loop stops at one character, so "/media/usb//" becomes "/media/usb" but a lone "/" is
    // kept.
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    if (dir.isEmpty())
        return name;
    // The root already ends in its separator, so only the name is added.
    if (dir == QLatin1String("/"))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString channelBaseName(const QString& basePath, int channel) {
    return basePath + QLatin1Char('-') + QString::number(channel);
}

QString channelVideoPath(const QString& basePath, int channel) {
    return channelBaseName(basePath, channel) + QStringLiteral(".mkv");
}

QString channelSubtitlePath(const QString& basePath, int channel) {
    return channelBaseName(basePath, channel) + QStringLiteral(".smi");
}

} // namespace korvex
