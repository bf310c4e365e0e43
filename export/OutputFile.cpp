#include "OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

constexpr int kNameTries = 64;
constexpr int kRandomLength = 6;
constexpr int kMaxNameBytes = 255; // NAME_MAX of the usual Linux file systems

QString systemError(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

QString randomPart() {
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    for (int i = 0; i < kRandomLength; ++i)
        text +=
            QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))]);
    return text;
}

// Flushes a file (or a folder's entries) to the disk; 0 or the errno.
int syncPath(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Moves `from` to `to` only when `to` does not exist; 0, or the errno (EEXIST when taken).
int moveIfFree(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the exclusive rename: a hard link is just as exclusive.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // Neither (a FAT stick): check, then move; only a writer racing in between can be lost.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::create(const QString& finalPath) {
    discard();
    error_.clear();
    finalPath_ = finalPath;
    const QFileInfo info(finalPath);
    const QString suffix = info.suffix();
    extension_ = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QString stem = info.fileName().left(info.fileName().size() - extension_.size());
    // The temporary's name is longer than the final one: shorten it where the final name is
    // near the file system's limit.
    const int extra = 2 + kRandomLength + int(QFile::encodeName(extension_).size());
    while (!stem.isEmpty() && QFile::encodeName(stem).size() + extra > kMaxNameBytes)
        stem.chop(1);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString candidate = info.path() + QStringLiteral("/.") + stem + QLatin1Char('.') +
                                  randomPart() + extension_;
        const QByteArray name = QFile::encodeName(candidate);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporaryPath_ = candidate;
            return true;
        }
        if (errno != EEXIST) {
            error_ =
                systemError(QStringLiteral("cannot create a file in %1").arg(info.path()), errno);
            return false;
        }
    }
    error_ = QStringLiteral("cannot find a free temporary name in %1").arg(info.path());
    return false;
}

QString OutputFile::temporaryBase() const {
    return temporaryPath_.left(temporaryPath_.size() - extension_.size());
}

bool OutputFile::writeAll(const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(temporaryPath_);
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error_ = systemError(QStringLiteral("cannot write %1").arg(finalPath_), errno);
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes makes no progress: the disk is full for good.
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            error_ = systemError(QStringLiteral("cannot write %1").arg(finalPath_), code);
            return false;
        }
        done += n;
    }
    if (::close(fd) != 0) {
        error_ = systemError(QStringLiteral("cannot write %1").arg(finalPath_), errno);
        return false;
    }
    return true;
}

OutputFile::Commit OutputFile::commit(bool replace) {
    if (temporaryPath_.isEmpty()) {
        error_ = QStringLiteral("%1 was never written").arg(finalPath_);
        return Commit::Failed;
    }
    const QByteArray from = QFile::encodeName(temporaryPath_);
    const QByteArray to = QFile::encodeName(finalPath_);
    // On the disk before it takes the final name: a power cut must not leave a name pointing
    // at missing data.
    if (const int code = syncPath(from, O_RDONLY)) {
        error_ = systemError(QStringLiteral("cannot write %1").arg(finalPath_), code);
        return Commit::Failed;
    }
    int code = 0;
    if (replace)
        code = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    else
        code = moveIfFree(from, to);
    if (code == EEXIST) {
        error_ = QStringLiteral("%1 exists").arg(finalPath_);
        return Commit::Exists;
    }
    if (code != 0) {
        error_ = systemError(QStringLiteral("cannot put %1 in place").arg(finalPath_), code);
        return Commit::Failed;
    }
    temporaryPath_.clear();
    syncPath(QFile::encodeName(QFileInfo(finalPath_).path()), O_RDONLY | O_DIRECTORY);
    return Commit::Done;
}

void OutputFile::discard() {
    if (temporaryPath_.isEmpty())
        return;
    ::unlink(QFile::encodeName(temporaryPath_).constData());
    temporaryPath_.clear();
}

} // namespace korvex
