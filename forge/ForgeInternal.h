// Internal helpers of the forge (not part of the public API).
#pragma once

#include "Forge.h"
#include "RecordFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace korvex::forge::detail {

// One stretch of bytes at an absolute file offset.
struct Piece {
    uint64_t offset = 0;
    QByteArray bytes;
};

// Creates or truncates `path`, sets its size to `size` with ftruncate (sparse) and writes the
// pieces with pwrite. Returns 0 or -1 (with a warning).
int writeSparseFile(const QString& path, uint64_t size, const std::vector<Piece>& pieces);
// Writes a whole small file. Returns 0 or -1.
int writeWholeFile(const QString& path, const QByteArray& bytes);

template <typename T> void put(QByteArray& buf, int offset, T value) {
    std::memcpy(buf.data() + offset, &value, sizeof(T));
}
template <typename T> QByteArray bytesOf(const T& value) {
    return QByteArray(reinterpret_cast<const char*>(&value), int(sizeof(T)));
}

// Layout of one bank relative to its start.
struct BankLayout {
    bool ok = false;
    QString error;
    QByteArray firstHeader;  // 203 bytes at 0
    QByteArray secondHeader; // 203 bytes at secondOffset (empty when missing)
    uint32_t secondOffset = 0;
    QByteArray records;      // at kFirstRecordOffset
    uint32_t dataLength = 0; // value written in the second header
    uint16_t slotNumber = 0;
};
BankLayout layoutBank(const ForgeBank& bank, uint32_t bankSize, int slotsPerFile,
                      const std::shared_ptr<PayloadSource>& source);
std::vector<Piece> bankPieces(const BankLayout& layout, uint64_t bankStart);

void warn(const QString& message);

// A payload source that routes each request to the writer of its record type.
class TypedPayloadSource : public PayloadSource {
public:
    QByteArray payload(const PayloadRequest& r) override {
        switch (r.type) {
        case kRecordVideo:
            return video(r);
        case kRecordAudio:
            return audio(r);
        case kRecordGSensor:
            return gsensor(r);
        case kRecordGps:
            return gps(r);
        default:
            return QByteArray();
        }
    }

protected:
    virtual QByteArray video(const PayloadRequest& r) = 0;
    virtual QByteArray audio(const PayloadRequest& r) = 0;
    virtual QByteArray gsensor(const PayloadRequest& r) = 0;
    virtual QByteArray gps(const PayloadRequest& r) = 0;
};

} // namespace korvex::forge::detail
