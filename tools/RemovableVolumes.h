// The computer's removable drives that are mounted, for the user to find the recorder's card:
// block devices the kernel marks removable (/sys/block/*/removable), matched to their mount
// points through /proc/self/mountinfo by device number.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvex::tools {

struct VolumeSpace {
    qint64 total = 0;
    qint64 free = 0; // what an ordinary user may still write
};

struct RemovableVolume {
    QString name;       // the file system's label, else the device name ("sdb1")
    QString device;     // "/dev/sdb1"
    QString mountPoint; // "/media/user/SDCARD"
    VolumeSpace space;
};

// Where the lists are read from; tests point them at a tree of their own.
struct VolumeSources {
    QString sysBlock = QStringLiteral("/sys/block");
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString labels = QStringLiteral("/dev/disk/by-label"); // symbolic links named by label
    // Capacity and free space of a mounted file system; none when it cannot be asked.
    std::function<std::optional<VolumeSpace>(const QString& mountPoint)> space;
};

// statvfs of the mount point.
std::optional<VolumeSpace> fileSystemSpace(const QString& mountPoint);

// Mounted file systems of removable devices, in mount order; each mount point once.
std::vector<RemovableVolume> removableVolumes(const VolumeSources& sources = VolumeSources());

// "31.91 GB": bytes / 1000 / 1000 / 1000 with two decimals.
QString gigabytesText(qint64 bytes);

} // namespace korvex::tools
