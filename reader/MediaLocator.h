// Finds a recorder card among the mounted volumes. Removable-media mount points are tried
// first, then the rest; pseudo and system file systems are never candidates.
#pragma once

#include <QString>
#include <QStringList>

namespace korvex {

class Reader;

// Root paths of the mounted volumes, in the order they are searched.
QStringList mountedMediaRoots();

// Orders and filters (root path, file-system type) pairs the way mountedMediaRoots does; split
// out so the rule can be checked without real mounts.
struct MountPoint {
    QString root;
    QString fileSystem;
};
QStringList orderMediaRoots(const std::vector<MountPoint>& mounts);

struct FoundMedia {
    bool found = false;
    int kind = 1; // bank media when nothing matched
    QString root;
};

// Tries each root in order: an index that opens makes it bank media, otherwise the marker file
// ".Velsor.cfg" makes it per-recording media. A bank card's index is left open in `reader`.
FoundMedia findMedia(Reader& reader, const QStringList& roots);

} // namespace korvex
