/*
 * Writes edited recorder settings back to a card. For bank media it overwrites, in place, only the
 * changed byte range of the settings block in the index file, using POSIX descriptors. For
 * per-recording media it builds a new configuration file image with the changed bytes and a fresh
 * MD5 digest, replaces the file and writes the marker file. Both paths first compare what the card
 * holds now with the `original` block the edit began from. When they differ they report
 * ChangedOnCard instead of writing. An edit with no changes returns Unchanged before any file is
 * touched. cardWriteMessage turns each result into the text shown to the user.
 */
#include "CardSettingsWriter.h"

#include "DeviceConfigFile.h"
#include "DeviceConfigTransfer.h"
#include "MediaConfigWriter.h"
#include "MediaSettingsWriter.h"
#include "osal_log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace korvex::config {

namespace {

// Closes the descriptor when the write is done, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // A failed open gives -1, which is kept but never closed.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted so that only one object ever closes a descriptor.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Loops because pread may return fewer bytes than asked. Each pass reads at offset + got, so a
// short read continues where it stopped. An interrupted call is retried. End of file (0) before
// `size` bytes, or an error, returns false.
bool readFully(int fd, uint8_t* into, size_t size, off_t offset) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, offset + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// Same loop as readFully for pwrite. A write of zero bytes sets errno to ENOSPC, so the caller's
// systemReason() has a message to show.
bool writeFully(int fd, const uint8_t* from, size_t size, off_t offset) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = ::pwrite(fd, from + put, size - put, offset + off_t(put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        put += size_t(n);
    }
    return true;
}

// Packs an outcome with the file it concerns and the system's reason text, which is empty when
// there is none.
CardWriteResult outcomeAt(CardWriteOutcome outcome, const QString& path, const QString& reason) {
    CardWriteResult r;
    r.outcome = outcome;
    r.path = path;
    r.reason = reason;
    return r;
}

// The card's file with only the bytes the edit changed replaced and its digest renewed, so
// every byte the viewer does not edit stays as the recorder wrote it (reading the block tidies
// the text fields of the information section; writing that tidied form back would change
// them). None when the file cannot be read (`reason` set) or no longer holds `original`.
std::optional<QByteArray> patchedConfigImage(const QString& path, const uint8_t* original,
                                             const uint8_t* edited, QString* reason) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return std::nullopt;
    }
    // Reads one byte more than the largest allowed size, so a file that is too large still shows
    // up as the wrong size below.
    QByteArray image = file.read(kMaxConfigFileSize + 1);
    if (image.size() != kConfigFileSize)
        return deviceConfigFileImage(edited); // an odd size: the standard file replaces it
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    std::vector<uint8_t> asRead(static_cast<size_t>(kDeviceConfigSize));
    transferDeviceConfig(bytes, asRead.data());
    // The returned nullopt leaves `reason` empty, which is how writeCardDeviceConfig tells a
    // changed file from one it could not open.
    if (std::memcmp(asRead.data(), original, asRead.size()) != 0)
        return std::nullopt;
    // Only bytes that differ are copied into the raw image at their own offsets. Untouched bytes
    // keep exactly what the file held.
    for (int i = 0; i < kDeviceConfigSize; ++i)
        if (original[i] != edited[i])
            bytes[i] = edited[i];
    // MD5 of the first kDeviceConfigSize bytes of the patched image, as hex text, written over the
    // digest field so the file matches its new contents.
    const QByteArray digest =
        QCryptographicHash::hash(image.left(kDeviceConfigSize), QCryptographicHash::Md5).toHex();
    std::memcpy(bytes + kDigestOffset, digest.constData(), size_t(kDigestSize));
    return image;
}

// Reads errno at the moment of the call, so it must follow the failing call with no system call in
// between.
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString cardWriteMessage(const CardWriteResult& r) {
    switch (r.outcome) {
    case CardWriteOutcome::Written:
        return QStringLiteral("The settings were written to the card.");
    case CardWriteOutcome::Unchanged:
        return QStringLiteral("Nothing was changed; the card was not written.");
    case CardWriteOutcome::NoSettingsFile:
        return QStringLiteral("These media hold no recorder settings (no index or configuration "
                              "file), so settings cannot be saved for them.");
    case CardWriteOutcome::ChangedOnCard:
        return QStringLiteral("The settings in %1 changed since they were read. Nothing was "
                              "written; open the settings again.")
            .arg(r.path);
    case CardWriteOutcome::CannotOpen:
        return QStringLiteral("Cannot open %1 for writing: %2. The card keeps its previous "
                              "settings.")
            .arg(r.path, r.reason);
    case CardWriteOutcome::WriteFailed:
        return QStringLiteral("Cannot write the settings to %1: %2. The card keeps its previous "
                              "settings.")
            .arg(r.path, r.reason);
    }
    // Reached only for a value outside the enumerators handled above.
    return QString();
}

// index.dav is tried before index.dat. The result is empty when the root holds neither as a
// regular file.
QString indexFileOf(const QString& root) {
    for (const char* name : {"/index.dav", "/index.dat"}) {
        const QString path = root + QLatin1String(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool readBankSettings(const QString& indexPath, uint8_t* block) {
    Descriptor fd(::open(QFile::encodeName(indexPath).constData(), O_RDONLY | O_CLOEXEC));
    // Either a failed open or fewer than kMediaSettingsSize bytes at the block offset makes this
    // fail. On failure `block` may be partly filled.
    if (fd.get() < 0 || !readFully(fd.get(), block, kMediaSettingsSize, kMediaSettingsOffset)) {
        LOG_ERROR("Fail to read the settings of %s\n", qUtf8Printable(indexPath));
        return false;
    }
    return true;
}

CardWriteResult writeBankSettingsChanges(const QString& indexPath, const uint8_t* original,
                                         const uint8_t* edited) {
    // Finds the first and last differing bytes. For example, changes at offsets 28 and 30 give
    // first 28 and last 30, so three bytes are written. Byte 29 is rewritten with its unchanged
    // value.
    int first = 0;
    while (first < kMediaSettingsSize && original[first] == edited[first])
        ++first;
    // No difference at all: the index file is neither checked nor opened.
    if (first == kMediaSettingsSize)
        return outcomeAt(CardWriteOutcome::Unchanged, indexPath, QString());
    int last = kMediaSettingsSize - 1;
    // Cannot run below `first`, because byte `first` is known to differ.
    while (original[last] == edited[last])
        --last;

    // Checked only after the Unchanged test, so an edit with no changes on media without an index
    // reports Unchanged.
    if (indexPath.isEmpty() || !QFileInfo(indexPath).isFile())
        return outcomeAt(CardWriteOutcome::NoSettingsFile, indexPath, QString());
    Descriptor fd(::open(QFile::encodeName(indexPath).constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
        const QString reason = systemReason();
        LOG_ERROR("File not found!!! %s: %s\n", qUtf8Printable(indexPath), qUtf8Printable(reason));
        return outcomeAt(CardWriteOutcome::CannotOpen, indexPath, reason);
    }
    uint8_t current[kMediaSettingsSize];
    // Cleared so that a read ending at end of file, which leaves errno untouched, is told apart
    // from a system error.
    errno = 0;
    if (!readFully(fd.get(), current, sizeof current, kMediaSettingsOffset)) {
        const QString reason = errno ? systemReason() : QStringLiteral("the file is too short");
        LOG_ERROR("Fail to file read!! %s\n", qUtf8Printable(indexPath));
        return outcomeAt(CardWriteOutcome::WriteFailed, indexPath, reason);
    }
    // The block on the card must still equal what the edit started from. Otherwise another change
    // would be overwritten.
    if (std::memcmp(current, original, sizeof current) != 0)
        return outcomeAt(CardWriteOutcome::ChangedOnCard, indexPath, QString());
    // fsync is part of success, so a write that only reached the cache and then failed to flush
    // counts as failed.
    if (!writeFully(fd.get(), edited + first, size_t(last - first + 1),
                    off_t(kMediaSettingsOffset + first)) ||
        ::fsync(fd.get()) != 0) {
        // The reason is taken before the restoring write below, which may change errno.
        const QString reason = systemReason();
        LOG_ERROR("Fail to file write!! %s: %s\n", qUtf8Printable(indexPath),
                  qUtf8Printable(reason));
        // Put back what was there, so a half-done write does not leave mixed settings.
        writeFully(fd.get(), current + first, size_t(last - first + 1),
                   off_t(kMediaSettingsOffset + first));
        // The restore's own result is not checked. The reported reason is the first failure.
        return outcomeAt(CardWriteOutcome::WriteFailed, indexPath, reason);
    }
    return outcomeAt(CardWriteOutcome::Written, indexPath, QString());
}

CardWriteResult writeCardDeviceConfig(const QString& configPath, const uint8_t* original,
                                      const uint8_t* edited) {
    // An edit with no changes writes nothing and creates no marker.
    if (std::memcmp(original, edited, size_t(kDeviceConfigSize)) == 0)
        return outcomeAt(CardWriteOutcome::Unchanged, configPath, QString());
    if (configPath.isEmpty() || !QFileInfo(configPath).isFile())
        return outcomeAt(CardWriteOutcome::NoSettingsFile, configPath, QString());
    QString reason;
    const std::optional<QByteArray> image =
        patchedConfigImage(configPath, original, edited, &reason);
    // An empty reason means the file was read but no longer holds `original`, so the result is
    // ChangedOnCard. A reason means the file could not be opened, so the result is CannotOpen.
    if (!image)
        return outcomeAt(reason.isEmpty() ? CardWriteOutcome::ChangedOnCard
                                          : CardWriteOutcome::CannotOpen,
                         configPath, reason);
    // A non-zero return is failure. Its reason text is passed on as given.
    if (replaceFileContent(configPath, *image, &reason) != 0)
        return outcomeAt(CardWriteOutcome::WriteFailed, configPath, reason);
    // The settings file is already replaced at this point, and the failure names the marker's path
    // instead of the configuration file.
    if (writeModMarker(configPath, &reason) != 0)
        return outcomeAt(CardWriteOutcome::WriteFailed, modMarkerPath(configPath), reason);
    return outcomeAt(CardWriteOutcome::Written, configPath, QString());
}

} // namespace korvex::config
