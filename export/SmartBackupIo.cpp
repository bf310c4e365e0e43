/*
 * Low-level POSIX helpers for the backup: an owning descriptor wrapper, reads and writes that
 * retry until a whole span is done, block-wise copying and comparing with stop checks and
 * progress, and the mapping of their results to backup outcomes. Failures come back as false or a
 * StretchResult, with the reason written into the caller's string.
 */
#include "SmartBackupIo.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::backup_io {

// The self-check keeps a move onto itself from closing the descriptor it would then take;
// otherwise the current descriptor is closed before the other's is taken over.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// Gives up ownership: the caller gets the descriptor and this object holds -1, so reset no longer
// closes it.
int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

QString systemError(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

// error is written only on failure, so it must point to a string whenever the open can fail.
Fd openForReading(const QString& path, QString* error) {
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok())
        *error = systemError(QStringLiteral("cannot open %1").arg(path), errno);
    return fd;
}

std::optional<uint64_t> fileSize(const Fd& fd, const QString& path, QString* error) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        *error = systemError(QStringLiteral("cannot read %1").arg(path), errno);
        return std::nullopt;
    }
    return uint64_t(st.st_size);
}

bool readExactly(const Fd& fd, const QString& path, uint64_t offset, char* into, size_t size,
                 QString* error) {
    size_t done = 0;
    while (done < size) {
        // pread reads at an absolute offset without moving the file position, so one descriptor
        // can serve the copy and then the comparison; interrupted calls are retried and short
        // reads continue.
        const ssize_t n = ::pread(fd.get(), into + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = systemError(QStringLiteral("cannot read %1").arg(path), errno);
            return false;
        }
        // End of file before the span is complete: reading 4194304 bytes from offset 0 of a
        // 3145728-byte file ends with "it ends at byte 3145728, before byte 4194304".
        if (n == 0) {
            *error = QStringLiteral("cannot read %1: it ends at byte %2, before byte %3")
                         .arg(path)
                         .arg(offset + done)
                         .arg(offset + size);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool writeAll(const Fd& fd, const QString& path, const char* bytes, size_t size, QString* error) {
    size_t done = 0;
    while (done < size) {
        // write goes at the current position, so successive calls lay the blocks down in order; a
        // partial write continues from where it stopped.
        const ssize_t n = ::write(fd.get(), bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes makes no progress: the disk is full for good.
            *error =
                systemError(QStringLiteral("cannot write %1").arg(path), n < 0 ? errno : ENOSPC);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

StretchResult copyStretch(const Fd& from, const QString& fromPath, uint64_t fromOffset,
                          uint64_t size, const Fd& to, const QString& toPath, ByteCounter& counter,
                          QString* error) {
    // The buffer holds one block or less, so a stretch of 0 bytes allocates nothing and returns
    // Done at once; two and a half blocks go as two full blocks and a half one.
    std::vector<char> block(size_t(std::min<uint64_t>(size, kBlockBytes)));
    for (uint64_t done = 0; done < size;) {
        // A stop is seen only between blocks and leaves what was written so far in place.
        if (counter.control.stopRequested())
            return StretchResult::Stopped;
        const size_t n = size_t(std::min<uint64_t>(size - done, kBlockBytes));
        if (!readExactly(from, fromPath, fromOffset + done, block.data(), n, error))
            return StretchResult::ReadFailed;
        if (!writeAll(to, toPath, block.data(), n, error))
            return StretchResult::WriteFailed;
        done += n;
        counter.add(n);
    }
    return StretchResult::Done;
}

StretchResult compareStretch(const Fd& a, const QString& aPath, uint64_t aOffset, const Fd& b,
                             const QString& bPath, uint64_t bOffset, uint64_t size,
                             ByteCounter& counter, QString* error) {
    const size_t blockSize = size_t(std::min<uint64_t>(size, kBlockBytes));
    std::vector<char> left(blockSize), right(blockSize);
    for (uint64_t done = 0; done < size;) {
        if (counter.control.stopRequested())
            return StretchResult::Stopped;
        const size_t n = size_t(std::min<uint64_t>(size - done, kBlockBytes));
        if (!readExactly(a, aPath, aOffset + done, left.data(), n, error) ||
            !readExactly(b, bPath, bOffset + done, right.data(), n, error))
            return StretchResult::ReadFailed;
        // The byte named is the start of the block that differs, hence "near".
        if (std::memcmp(left.data(), right.data(), n) != 0) {
            *error = QStringLiteral("%1 differs from %2 near byte %3")
                         .arg(aPath, bPath)
                         .arg(aOffset + done);
            return StretchResult::Differs;
        }
        done += n;
        counter.add(n);
    }
    return StretchResult::Done;
}

// stat follows links; if either path cannot be examined, as for a target not yet created, the two
// count as different.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

BackupResult failure(BackupResult::Outcome outcome, const QString& detail) {
    BackupResult r;
    r.outcome = outcome;
    r.detail = detail;
    return r;
}

BackupResult::Outcome outcomeOf(StretchResult result) {
    using Outcome = BackupResult::Outcome;
    switch (result) {
    case StretchResult::Done:
        return Outcome::Done;
    case StretchResult::Stopped:
        return Outcome::Stopped;
    case StretchResult::ReadFailed:
        return Outcome::SourceUnreadable;
    case StretchResult::WriteFailed:
        return Outcome::WriteFailed;
    case StretchResult::Differs:
        return Outcome::CheckFailed;
    }
    // A value outside the listed results is treated as a write failure.
    return Outcome::WriteFailed;
}

} // namespace korvex::backup_io
