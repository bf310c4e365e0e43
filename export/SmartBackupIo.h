// File access shared by the two backup modes: descriptors that close themselves, whole reads and
// writes that say why they failed, and copying or comparing a stretch block by block with the
// progress and stop of a backup.
#pragma once

#include "SmartBackup.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvex::backup_io {

constexpr uint64_t kBlockBytes = 1 << 20;

// An open file descriptor, closed with the object.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// "what: the system's reason" for errno `code`.
QString systemError(const QString& what, int code);

Fd openForReading(const QString& path, QString* error);
// Size of an open file, or nothing (with the reason) when it cannot be asked.
std::optional<uint64_t> fileSize(const Fd& fd, const QString& path, QString* error);

// Reads exactly `size` bytes at `offset`; false with the reason (a file cut short included).
bool readExactly(const Fd& fd, const QString& path, uint64_t offset, char* into, size_t size,
                 QString* error);
// Appends all of `bytes`; false with the reason (a full disk, a size limit).
bool writeAll(const Fd& fd, const QString& path, const char* bytes, size_t size, QString* error);

// Running count of a backup's bytes for its progress.
struct ByteCounter {
    const BackupControl& control;
    uint64_t total = 0;
    uint64_t done = 0;
    void add(uint64_t n) {
        done += n;
        control.report(done, total);
    }
};

enum class StretchResult { Done, Stopped, ReadFailed, WriteFailed, Differs };

// Copies `size` bytes from `from` at `fromOffset` to the end of `to`.
StretchResult copyStretch(const Fd& from, const QString& fromPath, uint64_t fromOffset,
                          uint64_t size, const Fd& to, const QString& toPath, ByteCounter& counter,
                          QString* error);
// Compares `size` bytes of `a` at `aOffset` with `b` at `bOffset`.
StretchResult compareStretch(const Fd& a, const QString& aPath, uint64_t aOffset, const Fd& b,
                             const QString& bPath, uint64_t bOffset, uint64_t size,
                             ByteCounter& counter, QString* error);

// True when both paths name the same file (same device and inode).
bool sameFile(const QString& a, const QString& b);

// A backup that ended with `outcome`, with the reason in words where there is one.
BackupResult failure(BackupResult::Outcome outcome, const QString& detail = QString());
// The backup's outcome for a stretch that did not copy or compare to its end.
BackupResult::Outcome outcomeOf(StretchResult result);

} // namespace korvex::backup_io
