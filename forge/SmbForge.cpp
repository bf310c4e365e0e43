// Smart-backup archive ".smb": 556-byte header, 72-byte index records, banks.
#include "Forge.h"
#include "ForgeInternal.h"
#include "RecordFormat.h"
#include "StoredPassword.h"

namespace korvex::forge {
using namespace detail;

int writeSmartBackup(const QString& path, const SmbLayout& card) {
    if (card.banks.empty()) {
        warn("a smart-backup archive needs at least one bank");
        return -1;
    }
    const uint32_t B = card.bankSize;
    const uint32_t N = uint32_t(card.banks.size());
    std::vector<BankLayout> layouts;
    for (const ForgeBank& b : card.banks) {
        // Archived banks are read with the second header at bankSize - 204800.
        layouts.push_back(layoutBank(b, B, card.slotsPerFile, card.payloads));
        if (!layouts.back().ok) {
            warn(layouts.back().error);
            return -1;
        }
    }
    SmbHeader h;
    std::memset(&h, 0, sizeof h);
    h.magic1 = kSmbMagic1;
    h.magic2 = kSmbMagic2;
    if (!card.password.isEmpty()) {
        h.passwordFlag = 1;
        const QByteArray stored = smbPasswordStoredForm(card.password);
        std::memcpy(h.password, stored.constData(), kSmbPasswordSize);
    }
    h.channelInfo = card.channelInfo >= 0 ? uint32_t(card.channelInfo) : card.banks[0].channelInfo;
    h.entryCount = N;
    h.dataLength = card.dataLength >= 0 ? uint32_t(card.dataLength) : layouts[0].dataLength;
    h.bankSize = B;

    QByteArray head = bytesOf(h);
    for (size_t i = 0; i < card.banks.size(); ++i) {
        const ForgeBank& b = card.banks[i];
        SmbIndexRecord rec;
        std::memset(&rec, 0, sizeof rec);
        const QByteArray source = bankFileName(b.file, "dav").toLatin1().left(31);
        std::memcpy(rec.opaque, source.constData(), size_t(source.size()));
        rec.startTime = b.startTime;
        rec.endTime = int64_t(b.startTime) + b.durationSec;
        rec.bankSerial = b.serial;
        rec.channelInfo = b.channelInfo;
        rec.eventFlag = b.event ? 1 : 0;
        rec.slotNumber = layouts[i].slotNumber;
        rec.dataLength = layouts[i].dataLength;
        rec.bankSize = B;
        rec.fileOffset = uint64_t(b.slot) * B;
        head += bytesOf(rec);
    }
    std::vector<Piece> pieces{{0, head}};
    const uint64_t first = uint64_t(sizeof(SmbHeader)) + uint64_t(sizeof(SmbIndexRecord)) * N;
    for (uint32_t i = 0; i < N; ++i) {
        auto p = bankPieces(layouts[i], first + uint64_t(i) * B);
        pieces.insert(pieces.end(), p.begin(), p.end());
    }
    return writeSparseFile(path, first + uint64_t(N) * B, pieces);
}

// The stored forms are the store's own: the forge writes what the store and the backup writer
// read and write. Passwords longer than a field are cut to it, as the recorder and older
// archive writers did.
QByteArray indexPasswordStoredForm(const QString& password) {
    return indexStoredPassword(password.toUtf8(), kSettingsPasswordSize);
}

QByteArray smbPasswordStoredForm(const QString& password) {
    return archiveStoredPassword(password.toUtf8());
}

QByteArray configPasswordStoredForm(const QString& password) {
    return configStoredPassword(password.toUtf8());
}

} // namespace korvex::forge
