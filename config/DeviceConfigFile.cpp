#include "DeviceConfigFile.h"

#include "DeviceConfigTransfer.h"
#include "osal_log.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

// Failures are reported under the public entry's name, as the recorder tools expect
// ("BRIX_Nolx2Viewer ... File not found!!!"), whichever helper detects them.
#define CONFIG_LOG_ERROR(...)                                                                      \
    do {                                                                                           \
        OSA_logErrorPrefix(stderr, __FILE__, "BRIX_Nolx2Viewer", __LINE__);                        \
        fprintf(stderr, __VA_ARGS__);                                                              \
    } while (0)

namespace korvex::config {

namespace {

// The trailer after the digest: the digest covers the file up to 128 bytes before its end.
constexpr int kTrailerSize = kConfigFileSize - kDeviceConfigSize; // 128
constexpr int kMinConfigFileSize = kDigestOffset + kDigestSize;   // 19,040

QByteArray md5Hex(const uint8_t* data, int size) {
    return QCryptographicHash::hash(
               QByteArray::fromRawData(reinterpret_cast<const char*>(data), size),
               QCryptographicHash::Md5)
        .toHex(); // lower case
}

std::unique_ptr<uint8_t[]> allocateZeroed(int size) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(size)]);
    if (buffer)
        std::memset(buffer.get(), 0, size_t(size));
    return buffer;
}

// Fills `block` only when the digest matches; with `tampered`, a block that fails its digest is
// also handed over (and `*tampered` set) so a password it holds can still be asked for.
int readConfigFile(const QString& path, uint8_t* block, bool* tampered = nullptr) {
    auto buffer = allocateZeroed(kMaxConfigFileSize);
    if (!buffer) {
        CONFIG_LOG_ERROR("Not enough memory\n");
        return -1;
    }
    // Opened read-only: reading needs no write access, and a write-protected card still opens.
    // Without blocking, and only a regular file: a FIFO in its place must not hang the viewer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        CONFIG_LOG_ERROR("File not found!!!");
        return -1;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        CONFIG_LOG_ERROR("File not found!!!");
        return -1;
    }
    const qint64 size = file.size();
    if (size < 1 || size > kMaxConfigFileSize) {
        CONFIG_LOG_ERROR("Out of range buffer size\n");
        return -1;
    }
    if (size < kMinConfigFileSize) {
        CONFIG_LOG_ERROR("Too short configuration file!! %d::%d\n", kMinConfigFileSize, int(size));
        return -1;
    }
    const qint64 got = file.read(reinterpret_cast<char*>(buffer.get()), size);
    if (got != size) {
        CONFIG_LOG_ERROR("Fail to file read!! %d::%d\n", int(size), int(got));
        return -1;
    }
    const QByteArray digest = md5Hex(buffer.get(), int(size) - kTrailerSize);
    if (std::memcmp(digest.constData(), buffer.get() + kDigestOffset, size_t(kDigestSize)) != 0) {
        CONFIG_LOG_ERROR("Fail to md5sum!!\n");
        if (tampered == nullptr)
            return -1;
        *tampered = true;
    }
    transferDeviceConfig(buffer.get(), block);
    return 0;
}

int writeConfigFile(const QString& path, const uint8_t* block) {
    const QByteArray image = deviceConfigFileImage(block);
    const auto* buffer = reinterpret_cast<const uint8_t*>(image.constData());

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CONFIG_LOG_ERROR("Fail to file open!!! %s\n", qUtf8Printable(path));
        return -1;
    }
    const qint64 put = file.write(reinterpret_cast<const char*>(buffer), kConfigFileSize);
    const bool flushed = file.flush();
    file.close();
    if (put != kConfigFileSize || !flushed) {
        CONFIG_LOG_ERROR("Fail to file write!! %d::%d\n", kConfigFileSize, int(put));
        return -1;
    }
    return 0;
}

} // namespace

QByteArray deviceConfigFileImage(const uint8_t* block) {
    QByteArray image(kConfigFileSize, '\0');
    auto* buffer = reinterpret_cast<uint8_t*>(image.data());
    transferDeviceConfig(block, buffer);
    const QByteArray digest = md5Hex(buffer, kDeviceConfigSize);
    std::memcpy(buffer + kDigestOffset, digest.constData(), size_t(kDigestSize));
    // the 96 bytes after the digest stay zero
    return image;
}

ConfigFileState readMediaConfigState(const QString& path, uint8_t* block) {
    if (block == nullptr)
        return ConfigFileState::Unreadable;
    bool tampered = false;
    if (readConfigFile(path, block, &tampered) != 0)
        return ConfigFileState::Unreadable;
    return tampered ? ConfigFileState::DigestMismatch : ConfigFileState::Read;
}

int BRIX_Nolx2Viewer(const QString& path, uint8_t* block, int direction) {
    if (block == nullptr)
        return -1;
    return direction == 0 ? readConfigFile(path, block) : writeConfigFile(path, block);
}

} // namespace korvex::config
