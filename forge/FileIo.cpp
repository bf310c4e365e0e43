// Sparse and whole-file writing for the forge.
#include "ForgeInternal.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvex::forge::detail {

void warn(const QString& message) {
    qWarning().noquote() << "korvex-forge:" << message;
}

// Unwritten ranges stay holes that read as zeros. After the first failure the remaining pieces are
// skipped, but the descriptor is still closed.
int writeSparseFile(const QString& path, uint64_t size, const std::vector<Piece>& pieces) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        warn(QString("cannot create %1: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    int rc = 0;
    // The file gets its final size before any write. A piece cannot extend the file, so the size
    // check below decides and no piece is silently grown into.
    if (::ftruncate(fd, off_t(size)) != 0) {
        warn(QString("cannot size %1 to %2 bytes: %3")
                 .arg(path)
                 .arg(size)
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        rc = -1;
    }
    for (const Piece& p : pieces) {
        if (rc != 0)
            break;
        if (p.bytes.isEmpty())
            continue;
        // For example, with size 1048576, a 100-byte piece at offset 1048500 ends at 1048600 and
        // is rejected.
        if (p.offset + uint64_t(p.bytes.size()) > size) {
            warn(QString("internal: piece at %1 beyond the end of %2").arg(p.offset).arg(path));
            rc = -1;
            break;
        }
        const char* data = p.bytes.constData();
        size_t left = size_t(p.bytes.size());
        off_t at = off_t(p.offset);
        // pwrite may write fewer bytes than asked, so the data pointer, remaining count and file
        // offset all advance by n until the piece is done. EINTR is retried; a zero return or any
        // other error ends the write as a failure.
        while (left > 0) {
            const ssize_t n = ::pwrite(fd, data, left, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                warn(QString("cannot write %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
                rc = -1;
                break;
            }
            data += n;
            left -= size_t(n);
            at += n;
        }
    }
    // A close error is reported only when nothing failed before, so the earlier warning stays the
    // one that explains the failure.
    if (::close(fd) != 0 && rc == 0) {
        warn(QString("cannot close %1").arg(path));
        rc = -1;
    }
    return rc;
}

int writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        warn(QString("cannot create %1: %2").arg(path, f.errorString()));
        return -1;
    }
    // A short write counts as a failure. The QFile destructor closes the file on every path.
    if (f.write(bytes) != bytes.size()) {
        warn(QString("cannot write %1: %2").arg(path, f.errorString()));
        return -1;
    }
    return 0;
}

} // namespace korvex::forge::detail
