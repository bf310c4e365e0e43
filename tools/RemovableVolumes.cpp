/*
 * Finds the mounted removable drives by joining two system listings. Removable disks and their
 * partitions are read from a block-device folder as device numbers; mount lines are then matched
 * on that number. Each distinct mount point becomes one entry with its device path, a label from
 * the by-label links (or the kernel name), and its space. Every path and the space lookup come
 * from VolumeSources, so the same code can run on substitute trees.
 */
#include "RemovableVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/statvfs.h>

namespace korvex::tools {

namespace {

QString firstLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Reads at most 256 bytes of the first line; sysfs attribute files hold a single short value.
    return QString::fromLatin1(f.readLine(256)).trimmed();
}

// Device numbers ("8:17") of every removable disk and of its partitions, with their names.
QHash<QString, QString> removableDeviceNumbers(const QString& sysBlock) {
    QHash<QString, QString> numbers;
    const QDir blocks(sysBlock);
    for (const QString& disk : blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString diskDir = blocks.filePath(disk);
        if (firstLine(diskDir + "/removable") != QLatin1String("1"))
            continue;
        // The whole disk's own number is kept too, so a card formatted without partitions still
        // matches a mount line.
        const QString own = firstLine(diskDir + "/dev");
        if (!own.isEmpty())
            numbers.insert(own, disk);
        // Partitions are subfolders carrying a "partition" file.
        const QDir parts(diskDir);
        for (const QString& part : parts.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!QFileInfo::exists(parts.filePath(part) + "/partition"))
                continue;
            const QString number = firstLine(parts.filePath(part) + "/dev");
            if (!number.isEmpty())
                numbers.insert(number, part);
        }
    }
    return numbers;
}

// mountinfo writes blanks, tabs, newlines and backslashes of paths as octal escapes.
QString unescapeMountPath(const QByteArray& field) {
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash: "/media/my\040card" becomes "/media/my
        // card", since octal 40 is 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            // When the three characters are not octal, the backslash is copied as it stands.
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// Label of a device from the by-label links (names escaped like "\x20" by udev).
QString labelOf(const QString& labelsDir, const QString& deviceName) {
    const QDir dir(labelsDir);
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // Link targets are relative paths such as "../../sdb1"; only the final name is compared
        // with the device name.
        if (QFileInfo(link.symLinkTarget()).fileName() != deviceName)
            continue;
        QString label = link.fileName();
        // Only the escaped blank is decoded; other escapes stay in the label as written.
        label.replace(QLatin1String("\\x20"), QLatin1String(" "));
        return label;
    }
    return QString();
}

} // namespace

std::optional<VolumeSpace> fileSystemSpace(const QString& mountPoint) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &st) != 0)
        return std::nullopt;
    VolumeSpace space;
    // Block counts are widened to 64 bits before multiplying, so large cards do not overflow.
    space.total = qint64(st.f_blocks) * qint64(st.f_frsize);
    // f_bavail counts the blocks available to unprivileged users, which excludes reserved ones.
    space.free = qint64(st.f_bavail) * qint64(st.f_frsize);
    return space;
}

std::vector<RemovableVolume> removableVolumes(const VolumeSources& sources) {
    const QHash<QString, QString> numbers = removableDeviceNumbers(sources.sysBlock);
    std::vector<RemovableVolume> volumes;
    // Without any removable device nothing can match, so the mount list is not read at all.
    if (numbers.isEmpty())
        return volumes;
    QFile info(sources.mountInfo);
    if (!info.open(QIODevice::ReadOnly))
        return volumes;
    QSet<QString> seen;
    while (!info.atEnd()) {
        // id parent major:minor root mount-point options [optional...] - type source options
        const QList<QByteArray> fields = info.readLine().trimmed().split(' ');
        if (fields.size() < 5)
            continue;
        const QString number = QString::fromLatin1(fields[2]);
        const auto device = numbers.find(number);
        if (device == numbers.end())
            continue;
        const QString mountPoint = unescapeMountPath(fields[4]);
        // A mount point already listed is skipped, but the same device mounted at two points gives
        // two entries.
        if (seen.contains(mountPoint))
            continue;
        seen.insert(mountPoint);
        RemovableVolume v;
        v.device = "/dev/" + device.value();
        v.mountPoint = mountPoint;
        v.name = labelOf(sources.labels, device.value());
        if (v.name.isEmpty())
            v.name = device.value();
        // An injected space function replaces statvfs; if the lookup fails, v.space keeps its
        // default.
        const auto space = sources.space ? sources.space(mountPoint) : fileSystemSpace(mountPoint);
        if (space)
            v.space = *space;
        volumes.push_back(v);
    }
    return volumes;
}

QString gigabytesText(qint64 bytes) {
    // Decimal gigabytes: 16,000,000,000 bytes gives "16.00 GB".
    return QString::asprintf("%.2f GB", double(bytes) / 1000.0 / 1000.0 / 1000.0);
}

} // namespace korvex::tools
