// Bank media: index file, bank files with first/second headers and records.
#include "Forge.h"
#include "ForgeInternal.h"
#include "RecordFormat.h"

#include <QDir>

#include <algorithm>
#include <set>

namespace korvex::forge {
using namespace detail;

namespace {

// Falls back to the default payload source when the caller passes none, so planRecords can call
// payload() without checking for null.
std::shared_ptr<PayloadSource> sourceOr(const std::shared_ptr<PayloadSource>& s) {
    return s ? s : defaultPayloadSource();
}

// Builds one bank header, zeroed first so that unset fields and padding are zero bytes. The first
// header (second false) has zero data length and end time and can carry the bank's fault flags.
// The second header always gets the check code and inUse 1, plus the data length and end time
// startTime + durationSec.
QByteArray headerBytes(const ForgeBank& bank, uint16_t slotNumber, bool second,
                       uint32_t dataLength) {
    BankHeader h;
    std::memset(&h, 0, sizeof h);
    // Only the first header can be given a zero check code; the second always carries
    // kHeaderCheckCode.
    h.checkCode = (!second && bank.badFirstCheckCode) ? 0 : kHeaderCheckCode;
    h.slotNumber = slotNumber;
    h.inUse = (!second && bank.emptyFirstHeader) ? 0 : 1;
    // The first header is written when the bank is opened: no data length or end time yet.
    h.dataLength = second ? dataLength : 0;
    h.endTime = second ? bank.startTime + bank.durationSec : 0;
    h.startTime = bank.startTime;
    h.eventFlag = bank.event ? 1 : 0;
    h.bankSerial = bank.serial;
    h.channelInfo = bank.channelInfo;
    std::memcpy(h.modelTag, bank.modelTag, 4);
    h.version = uint8_t(bank.version);
    std::memcpy(h.resolution, bank.resolution, 8);
    return bytesOf(h);
}

// Versions '2' through '9' use the layout whose second header sits kSecondHeaderV2FromEnd bytes
// before the bank's end. Any other version uses the fixed kSecondHeaderV1Offset.
bool isVersion2(char v) {
    return v >= '2' && v <= '9';
}

} // namespace

// For each frame k, adds one video record per channel, then audio, then a G-sensor record every
// gEvery frames, then a GPS record when t enters a new whole second. An end record can follow the
// last frame. Inputs are clamped: channels to 0..8, key frame interval to 1..256.
std::vector<ForgeRecord> planRecords(const ForgeBank& bank,
                                     const std::shared_ptr<PayloadSource>& sourceIn) {
    const auto source = sourceOr(sourceIn);
    std::vector<ForgeRecord> out;
    const int channels = std::clamp(bank.channels, 0, 8);
    const int frames = std::max(0, bank.framesPerChannel);
    const int64_t startUs = int64_t(bank.startTime) * 1000000;
    const int64_t spanUs = int64_t(std::max(0, bank.durationSec)) * 1000000;
    const int keyEvery = std::clamp(bank.keyFrameInterval, 1, 256);
    const int gEvery = std::max(1, bank.gsensorEvery);
    // Spreads frames evenly over the span, multiplying before dividing. With startTime 100,
    // durationSec 15 and 450 frames, frame 30 is at 100e6 + 15e6*30/450 us = 101 s. With no frames
    // every time is the start.
    auto timeOf = [&](int k) { return frames > 0 ? startUs + spanUs * k / frames : startUs; };
    auto make = [&](uint16_t type, int64_t t, uint8_t channel, uint8_t rate) {
        ForgeRecord r;
        r.type = type;
        r.sec = uint32_t(t / 1000000);
        r.usec = uint32_t(t % 1000000);
        r.channel = channel;
        r.rate = rate;
        return r;
    };
    // The impact of an event bank happens in its middle.
    const int64_t impactUs = bank.event ? startUs + spanUs / 2 : -1;
    // INT64_MIN can never equal t / 1000000, so the first frame always gets a GPS record.
    int64_t lastSecond = INT64_MIN;
    for (int k = 0; k < frames; ++k) {
        const int64_t t = timeOf(k);
        // For the last frame, timeOf(frames) is the end of the span, so the intervals add up to
        // exactly the duration.
        const int64_t interval = timeOf(k + 1) - t;
        for (int c = 0; c < channels; ++c) {
            ForgeRecord r = make(kRecordVideo, t, uint8_t(c), 30);
            // Counts frames since the last key frame: with keyEvery 30, frames 0, 30 and 60 get
            // index 0.
            r.frameIndex = uint8_t(k % keyEvery);
            r.resolution = bank.resolution[c];
            PayloadRequest q;
            q.type = kRecordVideo;
            q.channel = c;
            q.frame = k;
            q.frameIndex = r.frameIndex;
            q.resolution = r.resolution;
            q.timeUs = t;
            q.intervalUs = interval;
            r.payload = source->payload(q);
            out.push_back(std::move(r));
        }
        if (bank.audio) {
            ForgeRecord r = make(kRecordAudio, t, 0, 30);
            PayloadRequest q;
            q.type = kRecordAudio;
            q.frame = k;
            q.timeUs = t;
            q.intervalUs = interval;
            r.payload = source->payload(q);
            out.push_back(std::move(r));
        }
        if (bank.gsensor && k % gEvery == 0) {
            ForgeRecord r = make(kRecordGSensor, t, 0, 30);
            PayloadRequest q;
            q.type = kRecordGSensor;
            q.frame = k;
            q.timeUs = t;
            // A G-sensor record covers the time until the next one, cut at the span's end. With
            // gEvery 10 and 25 frames, the record at frame 20 covers frames 20 to 25.
            q.intervalUs = timeOf(std::min(frames, k + gEvery)) - t;
            q.gsensorSamples = std::max(0, bank.gsensorSamplesPerRecord);
            q.impactTimeUs = impactUs;
            r.payload = source->payload(q);
            out.push_back(std::move(r));
        }
        if (bank.gps && t / 1000000 != lastSecond) {
            lastSecond = t / 1000000;
            ForgeRecord r = make(kRecordGps, t, 0, 1);
            PayloadRequest q;
            q.type = kRecordGps;
            q.frame = k;
            q.timeUs = t;
            q.intervalUs = interval;
            r.payload = source->payload(q);
            out.push_back(std::move(r));
        }
    }
    // The end record takes the time of the last record, or the bank start when there are no
    // records.
    if (bank.endRecord) {
        const int64_t t =
            out.empty() ? startUs : int64_t(out.back().sec) * 1000000 + out.back().usec;
        out.push_back(make(kRecordEnd, t, 0, 0));
    }
    return out;
}

namespace detail {

// Checks the bank size, then packs every record (header plus payload) into one blob and checks
// that it ends before the second header (version 2) or the bank's end (version 1). Only then are
// the headers built. On failure L.ok stays false and L.error says why.
BankLayout layoutBank(const ForgeBank& bank, uint32_t bankSize, int slotsPerFile,
                      const std::shared_ptr<PayloadSource>& source) {
    BankLayout L;
    const bool v2 = isVersion2(bank.version);
    const uint64_t minimum = uint64_t(kFirstRecordOffset) + (v2 ? kSecondHeaderV2FromEnd : 0);
    if (bankSize < minimum) {
        L.error = QString("bank size %1 is too small (at least %2 bytes for version '%3')")
                      .arg(bankSize)
                      .arg(minimum)
                      .arg(QChar(bank.version));
        return L;
    }
    const std::vector<ForgeRecord> records =
        bank.records.empty() ? planRecords(bank, source) : bank.records;
    QByteArray blob;
    uint64_t i = 0;
    for (const ForgeRecord& r : records) {
        RecordHeader h;
        std::memset(&h, 0, sizeof h);
        h.type = r.type;
        // A negative record serial means bank serial * 1000000 + position. For example, the third
        // record of bank 101 gets 101000002.
        h.serial = r.serial >= 0 ? uint64_t(r.serial) : uint64_t(bank.serial) * 1000000u + i;
        h.payloadLength = uint32_t(r.payload.size());
        h.sec = r.sec;
        h.usec = r.usec;
        h.frameIndex = r.frameIndex;
        h.rate = r.rate;
        h.resolution = r.resolution;
        h.channel = r.channel;
        blob += bytesOf(h);
        blob += r.payload;
        ++i;
    }
    const uint64_t recordsEnd = uint64_t(kFirstRecordOffset) + uint64_t(blob.size());
    const uint64_t limit = v2 ? uint64_t(bankSize) - kSecondHeaderV2FromEnd : bankSize;
    if (recordsEnd > limit) {
        L.error = QString("bank serial %1: records end at byte %2 but the bank allows %3 "
                          "(bank size %4); use fewer frames or a larger bank size")
                      .arg(bank.serial)
                      .arg(recordsEnd)
                      .arg(limit)
                      .arg(bankSize);
        return L;
    }
    const int perFile = std::max(1, slotsPerFile);
    // With no explicit slot number, slots are numbered across the card: file 1, slot 2 with 4
    // slots per file gives 6.
    L.slotNumber =
        uint16_t(bank.slotNumber >= 0 ? bank.slotNumber : bank.file * perFile + bank.slot);
    // A non-negative dataLength overrides the real end of the records, which lets headers disagree
    // with the data.
    L.dataLength = bank.dataLength >= 0 ? uint32_t(bank.dataLength) : uint32_t(recordsEnd);
    L.records = blob;
    L.firstHeader = headerBytes(bank, L.slotNumber, false, L.dataLength);
    L.secondOffset = v2 ? bankSize - kSecondHeaderV2FromEnd : kSecondHeaderV1Offset;
    // A bank marked missingSecondHeader leaves secondHeader empty, and bankPieces then leaves it
    // out.
    if (!bank.missingSecondHeader)
        L.secondHeader = headerBytes(bank, L.slotNumber, true, L.dataLength);
    L.ok = true;
    return L;
}

// Turns a layout into (offset, bytes) pieces relative to bankStart: the first header at 0, the
// second header at secondOffset, the records at kFirstRecordOffset. The first header is always
// present; empty pieces are left out.
std::vector<Piece> bankPieces(const BankLayout& L, uint64_t bankStart) {
    std::vector<Piece> out;
    out.push_back({bankStart, L.firstHeader});
    if (!L.secondHeader.isEmpty())
        out.push_back({bankStart + L.secondOffset, L.secondHeader});
    if (!L.records.isEmpty())
        out.push_back({bankStart + kFirstRecordOffset, L.records});
    return out;
}

} // namespace detail

// Returns a single bank as bankSize zero bytes with its pieces copied in. On a layout failure it
// warns and returns an empty array.
QByteArray bankBytes(const ForgeBank& bank, uint32_t bankSize, int slotsPerFile,
                     const std::shared_ptr<PayloadSource>& source) {
    const BankLayout L = layoutBank(bank, bankSize, slotsPerFile, source);
    if (!L.ok) {
        warn(L.error);
        return QByteArray();
    }
    QByteArray out(int(bankSize), '\0');
    for (const Piece& p : bankPieces(L, 0))
        std::memcpy(out.data() + p.offset, p.bytes.constData(), size_t(p.bytes.size()));
    return out;
}

// Returns the reserve plus one kBankFileSpan for each file after the first, so 0 or 1 files give
// only the reserve. writeBankCard inverts this when a total size is given.
uint64_t totalMediaSizeForFiles(int files) {
    return uint64_t(kMediaSizeReserve) + uint64_t(std::max(0, files - 1)) * uint64_t(kBankFileSpan);
}

QString bankFileName(int file, const std::string& extension) {
    return QString::asprintf("%02d.", file) + QString::fromStdString(extension);
}

// Validates the card, settles the file count and total size, then lays out every bank before
// writing any file. Each bank file is then written sparse, and finally the optional index. Returns
// 0, or -1 after a warning.
int writeBankCard(const QString& root, const BankCardLayout& card) {
    if (!QDir().mkpath(root)) {
        warn(QString("cannot create folder %1").arg(root));
        return -1;
    }
    if (card.bankSize == 0 || card.slotsPerFile < 1) {
        warn("bank size and slots per file must be positive");
        return -1;
    }
    int highestBankFile = -1;
    for (const ForgeBank& b : card.banks)
        highestBankFile = std::max(highestBankFile, b.file);

    uint64_t total = card.totalMediaSize;
    int files;
    if (total == 0) {
        // Without a total, the file count is fileCount if positive, else one past the highest bank
        // file, and at least 1.
        files = card.fileCount > 0 ? card.fileCount : std::max(1, highestBankFile + 1);
        total = totalMediaSizeForFiles(files);
    } else {
        // Inverts totalMediaSizeForFiles, rounding down: a total of reserve + 2.5 spans gives 3
        // files. A total below the reserve gives 0.
        const int64_t n = (int64_t(total) - kMediaSizeReserve) / kBankFileSpan;
        files = n < 0 ? 0 : int(n + 1);
    }
    // Never writes fewer files than the banks need.
    files = std::max(files, highestBankFile + 1);

    auto slotsOf = [&](int file) {
        auto it = card.slotsOfFile.find(file);
        return it != card.slotsOfFile.end() ? it->second : card.slotsPerFile;
    };
    auto extOf = [&](int file) {
        auto it = card.extensionOfFile.find(file);
        return it != card.extensionOfFile.end() ? it->second : card.extension;
    };
    const std::set<int> missing(card.missingFiles.begin(), card.missingFiles.end());

    // Lay out every bank first so that a bad bank writes nothing.
    std::map<int, std::vector<Piece>> piecesOfFile;
    // Holds the (file, slot) pairs seen so far; insert fails on a second bank for the same slot.
    std::set<std::pair<int, int>> used;
    for (const ForgeBank& b : card.banks) {
        if (b.file < 0 || b.slot < 0 || b.slot >= slotsOf(b.file)) {
            warn(QString("bank serial %1: slot %2 of file %3 does not exist (%4 slots per file)")
                     .arg(b.serial)
                     .arg(b.slot)
                     .arg(b.file)
                     .arg(slotsOf(b.file)));
            return -1;
        }
        if (!used.insert({b.file, b.slot}).second) {
            warn(QString("two banks in slot %1 of file %2").arg(b.slot).arg(b.file));
            return -1;
        }
        const BankLayout L = layoutBank(b, card.bankSize, slotsOf(b.file), card.payloads);
        if (!L.ok) {
            warn(L.error);
            return -1;
        }
        // A bank's offset within its file is slot * bankSize.
        auto pieces = bankPieces(L, uint64_t(b.slot) * card.bankSize);
        auto& dst = piecesOfFile[b.file];
        dst.insert(dst.end(), pieces.begin(), pieces.end());
    }

    for (int f = 0; f < files; ++f) {
        if (missing.count(f))
            continue;
        const QString path = root + "/" + bankFileName(f, extOf(f));
        // Files without banks get an empty piece list from operator[], so they are written at full
        // size with no data.
        const uint64_t size = uint64_t(slotsOf(f)) * card.bankSize;
        if (writeSparseFile(path, size, piecesOfFile[f]) != 0)
            return -1;
    }

    if (card.writeIndex) {
        // The index holds the total size, channel count and bank size in its first stretch, then
        // the settings block.
        QByteArray first(kIndexFirstStretchSize, '\0');
        put<uint64_t>(first, kInfoTotalSizeOffset, total);
        put<uint8_t>(first, kInfoChannelCountOffset, card.channelCount);
        put<uint32_t>(first, kInfoBankSizeOffset, card.bankSize);
        // The settings block is cut to kIndexSettingsSize and zero-padded up to it, so the
        // appended count is never negative.
        QByteArray settings = card.settingsBlock.left(kIndexSettingsSize);
        settings.append(QByteArray(kIndexSettingsSize - settings.size(), '\0'));
        // A non-empty password sets two marker bytes and puts indexPasswordStoredForm's output
        // into the password field.
        if (!card.password.isEmpty()) {
            settings[kSettingsPasswordMarkerOffset] = 'q';
            settings[kSettingsPasswordMarkerOffset + 1] = 'z';
            settings.replace(kSettingsPasswordOffset, kSettingsPasswordSize,
                             indexPasswordStoredForm(card.password));
        }
        const QString path = root + "/index." + QString::fromStdString(card.indexExtension);
        if (writeSparseFile(path, uint64_t(kIndexMinimumFileSize),
                            {{0, first}, {uint64_t(kIndexSettingsOffset), settings}}) != 0)
            return -1;
    }
    return 0;
}

} // namespace korvex::forge
