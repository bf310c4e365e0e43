/*
 * Finds where recorder media are mounted and which kind they hold. mountedMediaRoots lists the
 * valid, ready volumes. orderMediaRoots drops system mounts and duplicates and puts removable
 * roots first. findMedia then tries each root in that order until one holds bank media or
 * per-recording media.
 */
#include "MediaLocator.h"

#include "Reader.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <vector>

namespace korvex {

namespace {

bool isSystemMount(const MountPoint& m) {
    static const QStringList pseudo = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("tmpfs"),
        QStringLiteral("devtmpfs"),   QStringLiteral("overlay"),     QStringLiteral("squashfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"), QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("mqueue"),     QStringLiteral("hugetlbfs"),   QStringLiteral("pstore"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("bpf")};
    if (pseudo.contains(m.fileSystem))
        return true;
    // Besides pseudo filesystems, the root and boot mounts are never offered.
    return m.root == QLatin1String("/") || m.root == QLatin1String("/boot") ||
           m.root.startsWith(QLatin1String("/boot/"));
}

bool isRemovableMountPoint(const QString& root) {
    for (const char* base : {"/media/", "/run/media/", "/mnt/"})
        if (root.startsWith(QLatin1String(base)) || root == QLatin1String(base).chopped(1))
            return true;
    return false;
}

} // namespace

QStringList orderMediaRoots(const std::vector<MountPoint>& mounts) {
    QStringList removable, other;
    for (const MountPoint& m : mounts) {
        if (m.root.isEmpty() || isSystemMount(m))
            continue;
        QStringList& group = isRemovableMountPoint(m.root) ? removable : other;
        if (!group.contains(m.root))
            group.push_back(m.root);
    }
    // Each group is sorted on its own, so every removable root comes before any other root.
    removable.sort();
    other.sort();
    return removable + other;
}

QStringList mountedMediaRoots() {
    std::vector<MountPoint> mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            mounts.push_back({volume.rootPath(), QString::fromUtf8(volume.fileSystemType())});
    return orderMediaRoots(mounts);
}

FoundMedia findMedia(Reader& reader, const QStringList& roots) {
    FoundMedia result;
    for (const QString& root : roots) {
        if (!QFileInfo(root).isDir())
            continue;
        // A root whose index opens is bank media (kind 1), and this is tried before looking for
        // the .Velsor.cfg file that marks per-recording media (kind 2); the first root to match
        // wins.
        if (reader.openIndex(root) == 0)
            return {true, 1, root};
        if (QFileInfo::exists(QString::asprintf("%s/%s", root.toUtf8().constData(), ".Velsor.cfg")))
            return {true, 2, root};
    }
    // When no root matches, the default-constructed result is returned.
    return result;
}

} // namespace korvex
