/*
 * Turns payloads stored in a recording file into what records hand out. ADTS fields are read from
 * an AudioSpecificConfig or an existing ADTS header and written back as a 7-byte header.
 * Length-prefixed video units are rewritten in place with start codes, and a 64-bit file position
 * is split across two parts of a record header. PayloadFile owns one read-only descriptor and the
 * size taken at open, reads any range with pread, and can be moved but not copied.
 */
#include "RecordPayloads.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

// Indexed by the 4-bit sampling frequency index: index 3 gives 48000 and index 4 gives 44100.
// Indexes 13 to 15 have no entry, so every lookup checks the index against kAdtsRateCount first.
constexpr int kAdtsSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kAdtsRateCount = sizeof kAdtsSampleRates / sizeof kAdtsSampleRates[0];
// The largest length the 13-bit ADTS length field holds, 8191 bytes, header included.
constexpr size_t kMaxAdtsFrame = (1u << 13) - 1;
// Byte offset inside RecordHeader where the high 32 bits of a file position are kept.
constexpr size_t kHighHalfOffset = 41;

} // namespace

// Reads 5 bits of object type, 4 of rate index and 4 of channel configuration. Example: 0x12 0x10
// gives object type 2, rate index 4 and channels 2, so profile 1 at 44100 Hz in stereo. Only
// object types 1 to 4 fit the 2-bit profile.
bool adtsFieldsOfConfig(const uint8_t* config, size_t size, AdtsFields* out) {
    if (config == nullptr || size < 2 || out == nullptr)
        return false;
    const int objectType = config[0] >> 3;
    const int rateIndex = ((config[0] & 0x07) << 1) | (config[1] >> 7);
    const int channelConfig = (config[1] >> 3) & 0x0F;
    if (objectType < 1 || objectType > 4 || rateIndex >= kAdtsRateCount || channelConfig > 7)
        return false;
    out->profile = static_cast<uint8_t>(objectType - 1);
    out->rateIndex = static_cast<uint8_t>(rateIndex);
    out->channelConfig = static_cast<uint8_t>(channelConfig);
    return true;
}

// The mask keeps the syncword's last bits and the layer bits but ignores the version and
// protection bits, so headers with or without CRC are accepted.
bool adtsFieldsOfHeader(const uint8_t* p, size_t size, AdtsFields* out) {
    if (p == nullptr || size < kAdtsHeaderSize || out == nullptr || p[0] != 0xFF ||
        (p[1] & 0xF6) != 0xF0)
        return false;
    const int rateIndex = (p[2] >> 2) & 0x0F;
    if (rateIndex >= kAdtsRateCount)
        return false;
    out->profile = static_cast<uint8_t>(p[2] >> 6);
    out->rateIndex = static_cast<uint8_t>(rateIndex);
    out->channelConfig = static_cast<uint8_t>(((p[2] & 1) << 2) | (p[3] >> 6));
    return true;
}

int adtsSampleRate(uint8_t rateIndex) {
    return rateIndex < kAdtsRateCount ? kAdtsSampleRates[rateIndex] : 0;
}

// The 13-bit length is split 2/8/3 over bytes 3, 4 and 5. Example: 207 gives 0, 25 and 7, so byte
// 5 is 0xFF. Fields are not range-checked, and `out` needs 7 bytes.
bool writeAdtsHeader(const AdtsFields& f, size_t frameSize, uint8_t* out) {
    if (frameSize > kMaxAdtsFrame || frameSize < kAdtsHeaderSize)
        return false;
    const auto length = static_cast<unsigned>(frameSize);
    out[0] = 0xFF;
    out[1] = 0xF1; // MPEG-4, no CRC
    out[2] = static_cast<uint8_t>((f.profile << 6) | (f.rateIndex << 2) | (f.channelConfig >> 2));
    out[3] = static_cast<uint8_t>(((f.channelConfig & 3) << 6) | (length >> 11));
    out[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
    out[6] = 0xFC; // buffer fullness unknown, one raw data block
    return true;
}

// In place works because a length and a start code are both 4 bytes. Example: size 14 with lengths
// 3 and 3 ends exactly at 14. Stray trailing bytes give false, and size 0 gives true.
bool lengthPrefixedToAnnexB(uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= 4) {
        const uint32_t length = (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
                                (uint32_t{data[at + 2]} << 8) | data[at + 3];
        // Comparing with the remaining size keeps `at` from overflowing on a bad length.
        if (length > size - at - 4)
            return false;
        data[at] = 0;
        data[at + 1] = 0;
        data[at + 2] = 0;
        data[at + 3] = 1;
        at += 4 + length;
    }
    return at == size;
}

// The high half is copied byte-wise in host order, which filePosition reads back the same way.
void setFilePosition(RecordHeader& header, uint64_t position) {
    header.payloadOffset = static_cast<uint32_t>(position);
    const auto high = static_cast<uint32_t>(position >> 32);
    std::memcpy(reinterpret_cast<uint8_t*>(&header) + kHighHalfOffset, &high, sizeof high);
}

uint64_t filePosition(const RecordHeader& header) {
    uint32_t high = 0;
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(&header) + kHighHalfOffset, sizeof high);
    return (uint64_t{high} << 32) | header.payloadOffset;
}

// ---- PayloadFile ----

PayloadFile::~PayloadFile() {
    close();
}

// The source is left closed, so its destructor does not close the descriptor now owned here.
PayloadFile::PayloadFile(PayloadFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
    other.size_ = 0;
}

PayloadFile& PayloadFile::operator=(PayloadFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

bool PayloadFile::open(const QString& path) {
    close();
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat then rejects anything but
    // a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // Taken once; later growth of the file is not seen.
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

void PayloadFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

// Short reads continue and EINTR is retried; end of file or an error gives false with `out` partly
// filled.
bool PayloadFile::readAt(uint64_t position, uint8_t* out, size_t size) const {
    if (fd_ < 0)
        return false;
    while (size > 0) {
        const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
        position += static_cast<uint64_t>(got);
    }
    return true;
}

} // namespace korvex
