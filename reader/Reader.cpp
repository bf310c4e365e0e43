/*
 * Reads recorder media of two layouts into in-memory catalogues. For bank media, openIndex runs
 * first: it reads the index's info and settings blocks and asks for a password if needed.
 * scanBanks then uses the stored total size and bank size to find the numbered bank files and
 * reads two headers per bank. A smart-backup archive carries the same banks after its own header;
 * per-recording media are catalogued from each file's trailer by openRecordFolder, openFolder or
 * openRecordingFile. Each open method resets lastFailure_ and clears failureDetail_ on entry, so
 * both describe only the latest call.
 */
#include "Reader.h"

#include "DeviceConfigFile.h"
#include "RecordingName.h"
#include "osal_log.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace korvex {

namespace {

// Copies sizeof(T) bytes from a possibly unaligned position in a header buffer.
template <typename T> T readLe(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Reads exactly `size` bytes at `offset` with one read call (the file's size was taken when it
// opened); false on a short read.
bool readAt(const PayloadFile& file, uint64_t offset, void* into, size_t size) {
    // Tests the offset first and then subtracts, so offset + size can never wrap. An offset past
    // the end, or fewer than size bytes left, fails before any read.
    if (offset > file.size() || file.size() - offset < size)
        return false;
    return file.readAt(offset, static_cast<uint8_t*>(into), size);
}

QString indexPath(const QString& root, const char* extension) {
    return QString::asprintf("%s/index.%s", root.toUtf8().constData(), extension);
}

// %02d gives 00 to 99 and three digits from 100 on. Example: 7 becomes root/07.dav.
QString bankFilePath(const QString& root, int number, const char* extension) {
    return QString::asprintf("%s/%02d.%s", root.toUtf8().constData(), number, extension);
}

// Tests existence only; whether the path can actually be read is left to the later open.
bool accessible(const QString& path) {
    return QFileInfo::exists(path);
}

// "1,048,576": byte counts as the user reads them.
QString byteCount(uint64_t bytes) {
    // Inserts a comma every three digits, counting from the right. Example: 1048576 has 7 digits,
    // so commas go in at position 4 and then 1, giving 1,048,576.
    QString digits = QString::number(bytes);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

} // namespace

// Maps a bank header's per-channel resolution code to a picture size. Unlisted codes give 0x0, and
// code 16 has a size only in the archive table.
QSize bankResolutionSize(uint8_t code, bool archiveTable) {
    switch (code) {
    case 0:
    case 4:
    case 14:
    case 18:
        return {1280, 720};
    case 1:
        return {320, 240};
    case 2:
        return {640, 480};
    case 3:
    case 17:
        return {704, 480};
    case 5:
        return {1280, 1024};
    case 12:
    case 15:
        return {1920, 1080};
    case 13:
        return {1920, 1088};
    case 16:
        return archiveTable ? QSize(2688, 1520) : QSize(0, 0);
    case 30:
        return {960, 576};
    default:
        return {0, 0};
    }
}

Reader::Reader() = default;
Reader::~Reader() = default;

// ---- passwords ----------------------------------------------------------------------------

bool Reader::askPassword(const QByteArray& stored, int mode, const QByteArray& key) {
    // With no prompt installed, protected media cannot be opened at all.
    if (!passwordPrompt_) {
        LOG_ERROR("Media is password protected and nobody can be asked\n");
        return false;
    }
    PasswordRequest request;
    // Only the first kStoredPasswordMax bytes reach the prompt, whatever length the caller passed.
    request.stored = stored.left(kStoredPasswordMax);
    request.mode = mode;
    request.key = key;
    if (!passwordPrompt_(request))
        return false;
    // Nothing but reset() clears authorised_, so it stays set even if a later open fails.
    authorised_ = 1;
    return true;
}

// ---- bank media ---------------------------------------------------------------------------

int Reader::openIndex(const QString& root) {
    // NotMedia holds until an index is found, so a folder without one reads as not media rather
    // than damaged.
    lastFailure_ = OpenFailure::NotMedia;
    failureDetail_.clear();
    // .dav is preferred; .dat is used only when no .dav exists.
    QString path = indexPath(root, "dav");
    if (!accessible(path)) {
        path = indexPath(root, "dat");
        if (!accessible(path))
            return -1;
    }
    // Only a regular file: a FIFO or device in its place is refused, never waited on.
    PayloadFile file;
    const QString indexName = QFileInfo(path).fileName();
    if (!file.open(path)) {
        LOG_ERROR("Index %s is not a readable file\n", path.toUtf8().constData());
        lastFailure_ = OpenFailure::Damaged;
        failureDetail_ = QStringLiteral("%1 is not a regular file that can be read").arg(indexName);
        return -1;
    }
    // A short index is reported as Damaged, with both sizes in the detail text.
    if (file.size() < uint64_t(kIndexMinimumFileSize)) {
        LOG_ERROR("Index file too short: %lld bytes\n", static_cast<long long>(file.size()));
        lastFailure_ = OpenFailure::Damaged;
        failureDetail_ =
            QStringLiteral("%1 is %2 bytes; a recorder index is at least %3 bytes")
                .arg(indexName, byteCount(file.size()), byteCount(kIndexMinimumFileSize));
        return -1;
    }
    MediaInfo info{};
    // A failed read leaves failureDetail_ empty, so callers fall back to their own text.
    if (!readAt(file, kIndexFirstStretchOffset, info.first, sizeof info.first) ||
        !readAt(file, kIndexSettingsOffset, info.settings, sizeof info.settings)) {
        LOG_ERROR("Fail to read index file\n");
        lastFailure_ = OpenFailure::Damaged;
        return -1;
    }
    file.close();

    const uint8_t* marker = info.settings + kSettingsPasswordMarkerOffset;
    const uint8_t* password = info.settings + kSettingsPasswordOffset;
    // A password is asked for only when both marker bytes match and the first password byte is
    // non-zero.
    if (marker[0] == 'q' && marker[1] == 'z' && password[0] != 0) {
        const QByteArray stored(reinterpret_cast<const char*>(password), kSettingsPasswordSize);
        // Index mode never reads the key, so the start of the info block fills the key field.
        const QByteArray unrelated(reinterpret_cast<const char*>(info.first), kStoredPasswordMax);
        if (!askPassword(stored, kPasswordIndexMode, unrelated)) {
            lastFailure_ = OpenFailure::PasswordRefused;
            return -1;
        }
    }
    // The info blocks are kept only once the password has passed. A refusal leaves the previous
    // mediaInfo_, channel count and root in place.
    mediaInfo_ = info;
    // The channel count is one byte of the info block, capped at kMaxMediaChannels.
    bankChannels_ = std::min<int>(info.first[kInfoChannelCountOffset], kMaxMediaChannels);
    root_ = root;
    lastFailure_ = OpenFailure::None;
    return 0;
}

// Reads from mediaInfo_, so the value means something only after openIndex succeeded; after reset
// it is 0.
uint32_t Reader::bankSize() const {
    return readLe<uint32_t>(mediaInfo_.first + kInfoBankSizeOffset);
}

uint64_t Reader::totalMediaSize() const {
    return readLe<uint64_t>(mediaInfo_.first + kInfoTotalSizeOffset);
}

int Reader::bankChannelCount() const {
    return bankChannels_;
}

// Returns the bank's second header, which carries its end time and data length; the first header
// only has to be in use. If the second is unreadable or unused, a copy of the first with a fixed
// length and duration takes its place, so the bank is still listed.
bool Reader::readBankHeaders(const PayloadFile& file, uint64_t bankStart, uint32_t size,
                             bool archiveLayout, BankHeader& out) {
    BankHeader first{};
    if (!readAt(file, bankStart, &first, sizeof first) || !headerInUse(first))
        return false;

    // Archives always keep the second header at the version 2 place.
    const bool version2 = archiveLayout || headerIsVersion2(first);
    BankHeader second{};
    bool found = false;
    // A bank too small for its second header has none, whatever its version byte says.
    if (!version2 || size >= kSecondHeaderV2FromEnd + sizeof(BankHeader)) {
        const uint64_t at =
            bankStart + (version2 ? size - kSecondHeaderV2FromEnd : kSecondHeaderV1Offset);
        found = readAt(file, at, &second, sizeof second) && headerInUse(second);
    }
    if (!found) {
        qDebug("Error to Second Header>>bank_serial:%d empty:%d check_code:%X", first.bankSerial,
               second.inUse, second.checkCode);
        // The end time is the start plus kMissingHeaderDuration, which keeps a span for
        // selectRange to test.
        second = first;
        second.dataLength = kMissingHeaderDataLength;
        second.endTime = first.startTime + kMissingHeaderDuration;
    }
    out = second;
    return true;
}

// Flags times that cannot be right: an end before the start, or a start before
// kEarliestPlausibleTime. The entry is kept either way.
static BankEntry bankEntryOf(const BankHeader& h, const QString& path, uint32_t bankSize,
                             uint64_t offset) {
    BankEntry e;
    e.filePath = path;
    e.startTime = h.startTime;
    e.endTime = h.endTime;
    e.bankSerial = h.bankSerial;
    e.channelInfo = h.channelInfo;
    e.eventFlag = h.eventFlag;
    e.slotNumber = h.slotNumber;
    e.dataLength = h.dataLength;
    e.bankSize = bankSize;
    e.fileOffset = offset;
    if (e.endTime < e.startTime || e.startTime < kEarliestPlausibleTime)
        e.damage = EntryDamage::ImpossibleTimes;
    return e;
}

void Reader::zeroPictureSizes() {
    width_.fill(0);
    height_.fill(0);
}

// Resolution codes come from headerCopy_, the last bank header catalogued, so this must run after
// the scan loop.
void Reader::setBankPictureSizes(int channels, bool archiveTable) {
    zeroPictureSizes();
    for (int c = 0; c < channels && c < kMaxMediaChannels; ++c) {
        const QSize size = bankResolutionSize(headerCopy_.resolution[c], archiveTable);
        width_[c] = size.width();
        height_[c] = size.height();
    }
}

// Needs openIndex to have filled mediaInfo_, and holds mutex_ for the whole scan.
int Reader::scanBanks(const QString& root) {
    QMutexLocker lock(&mutex_);
    lastFailure_ = OpenFailure::None;
    failureDetail_.clear();
    const int64_t total = static_cast<int64_t>(totalMediaSize());
    // The size is read as a signed value; one that wraps below zero is a negative count.
    int64_t usable = 0;
    // Example: a usable size of 2.5 bank spans gives fileCount 2, and the loop below then requires
    // files 00, 01 and 02.
    const int64_t fileCount =
        __builtin_sub_overflow(total, kMediaSizeReserve, &usable) ? -1 : usable / kBankFileSpan;
    qDebug("%s",
           QString::asprintf("FileCount::%d total_sd_size:0x%llX",
                             static_cast<int>(std::clamp<int64_t>(fileCount, INT32_MIN, INT32_MAX)),
                             static_cast<unsigned long long>(total))
               .toUtf8()
               .constData());
    // A size that wraps below zero is no bank media but also no failure: 0 banks, failure code
    // None.
    if (fileCount < 0) {
        banks_.clear();
        zeroPictureSizes();
        return 0;
    }
    if (fileCount >= kMaxBankFiles) {
        LOG_ERROR("Media size 0x%llX asks for %lld bank files\n",
                  static_cast<unsigned long long>(total), static_cast<long long>(fileCount));
        lastFailure_ = OpenFailure::Damaged;
        failureDetail_ = QStringLiteral("the index gives a media size of %1 bytes, which would "
                                        "need %2 bank files; a recorder card has fewer than %3")
                             .arg(byteCount(total))
                             .arg(fileCount)
                             .arg(kMaxBankFiles);
        return -1;
    }
    const uint32_t size = bankSize();
    // Both bounds matter. Below kFirstRecordOffset a bank cannot hold its own headers, and this
    // test also rules out 0 before size is used as a divisor below.
    if (size < kFirstRecordOffset || size > kMaxBankSize) {
        LOG_ERROR("Bank size %u is outside a bank's layout\n", size);
        lastFailure_ = OpenFailure::Damaged;
        failureDetail_ =
            size < kFirstRecordOffset
                ? QStringLiteral("the index gives a bank size of %1 bytes, smaller than the %2 "
                                 "bytes of a bank's own headers")
                      .arg(byteCount(size), byteCount(kFirstRecordOffset))
                : QStringLiteral("the index gives a bank size of %1 bytes, larger than the %2 "
                                 "bytes (512 MiB) a recorder writes")
                      .arg(byteCount(size), byteCount(kMaxBankSize));
        return -1;
    }

    // Existence pass: once a file is only found as ".dat", every later file is looked up so.
    const char* extension = "dav";
    std::vector<QString> files;
    // fileCount + 1 files are required; the first one missing under both extensions ends the scan
    // with MissingBankFile.
    for (int i = 0; i <= fileCount; ++i) {
        QString path = bankFilePath(root, i, extension);
        if (!accessible(path)) {
            // extension never switches back to dav. After 03.dat, the next lookup starts at
            // 04.dat.
            extension = "dat";
            path = bankFilePath(root, i, extension);
            if (!accessible(path)) {
                lastFailure_ = OpenFailure::MissingBankFile;
                failureDetail_ =
                    QStringLiteral("bank file %1 is missing (the index counts %2 "
                                   "bank files, %3 to %4)")
                        .arg(QFileInfo(bankFilePath(root, i, "dav")).fileName())
                        .arg(fileCount + 1)
                        .arg(QFileInfo(bankFilePath(root, 0, "dav")).fileName())
                        .arg(QFileInfo(bankFilePath(root, int(fileCount), "dav")).fileName());
                return -1;
            }
        }
        files.push_back(path);
    }

    // Cleared only once every file is known to exist, so the earlier failures above leave the
    // previous catalogue untouched.
    banks_.clear();
    uint64_t largestFile = 0;
    QString unreadable; // the first bank file that is not a regular, readable file
    for (const QString& path : files) {
        // Two reads per bank, of exactly its two headers.
        PayloadFile file;
        if (!file.open(path)) {
            LOG_ERROR("Bank file %s is not a readable file\n", path.toUtf8().constData());
            if (unreadable.isEmpty())
                unreadable = QFileInfo(path).fileName();
            continue;
        }
        largestFile = std::max(largestFile, file.size());
        // A file cut inside its last bank still lists that bank when its header is there.
        const uint64_t rest = file.size() % size;
        const uint64_t slotCount = file.size() / size + (rest >= sizeof(BankHeader) ? 1 : 0);
        for (uint64_t j = 0; j < slotCount; ++j) {
            BankHeader header{};
            if (!readBankHeaders(file, j * size, size, false, header))
                continue;
            BankEntry entry = bankEntryOf(header, path, size, j * size);
            // A bank counts as cut short when the file ends before its data length, or before the
            // whole bank when the length is larger than the bank.
            if (file.size() - j * size < std::min<uint64_t>(entry.dataLength, size))
                entry.damage = EntryDamage::CutShort;
            banks_.push_back(entry);
            // Every catalogued bank refreshes the header copy, so the picture sizes follow
            // the card's own resolution codes.
            headerCopy_ = header;
            modelTag_ = QByteArray(header.modelTag, sizeof header.modelTag);
        }
    }

    // Unreadable bank files are fatal only when nothing at all could be catalogued.
    if (banks_.empty() && !unreadable.isEmpty()) {
        lastFailure_ = OpenFailure::Damaged;
        failureDetail_ =
            QStringLiteral("bank file %1 is not a regular file that can be read").arg(unreadable);
        return -1;
    }
    if (largestFile < size) {
        // Not one bank fits any file: the index and the bank files do not belong together (a
        // bank cut short is only believed in a file that holds whole banks too).
        banks_.clear();
        LOG_ERROR("Bank size %u is larger than every bank file (largest %llu bytes)\n", size,
                  static_cast<unsigned long long>(largestFile));
        lastFailure_ = OpenFailure::Damaged;
        failureDetail_ = QStringLiteral("the index gives a bank size of %1 bytes, but the "
                                        "largest bank file is %2 bytes")
                             .arg(byteCount(size), byteCount(largestFile));
        return -1;
    }
    setBankPictureSizes(bankChannelCount(), false);
    // stable_sort keeps file order among entries with equal serials.
    std::stable_sort(banks_.begin(), banks_.end(), [](const BankEntry& a, const BankEntry& b) {
        return a.bankSerial < b.bankSerial;
    });
    return static_cast<int>(banks_.size());
}

int Reader::openBackupFile(const QString& path) {
    QMutexLocker lock(&mutex_);
    lastFailure_ = OpenFailure::NotMedia;
    failureDetail_.clear();
    PayloadFile file;
    if (!file.open(path))
        return 0;
    SmbHeader header{};
    if (!readAt(file, 0, &header, sizeof header))
        return 0;
    if (header.magic1 != kSmbMagic1 || header.magic2 != kSmbMagic2)
        return 0;

    if (header.passwordFlag != 0) {
        const QByteArray stored(reinterpret_cast<const char*>(header.password), kSmbPasswordSize);
        if (!askPassword(stored, kPasswordArchiveMode, QByteArray())) {
            lastFailure_ = OpenFailure::PasswordRefused;
            return -1;
        }
    }

    const uint64_t fileSize = file.size();
    const uint64_t count = header.entryCount;
    // Computed in 64 bits: the first bank begins right after the header and entryCount index
    // records.
    const uint64_t firstBank = sizeof(SmbHeader) + sizeof(SmbIndexRecord) * count;
    // A bankSize below kFirstRecordOffset would leave banks too small for their own headers.
    if (header.bankSize < kFirstRecordOffset || firstBank > fileSize) {
        LOG_ERROR("Damaged archive: %llu entries of %u bytes in %llu bytes\n",
                  static_cast<unsigned long long>(count), header.bankSize,
                  static_cast<unsigned long long>(fileSize));
        lastFailure_ = OpenFailure::Damaged;
        return 0;
    }

    banks_.clear();
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t start = firstBank + k * header.bankSize;
        // A bank that runs past the end of the file stops the scan. Banks before it stay listed,
        // and the open still succeeds.
        if (start + header.bankSize > fileSize) {
            LOG_ERROR("Archive ends inside bank %llu of %llu\n", static_cast<unsigned long long>(k),
                      static_cast<unsigned long long>(count));
            break;
        }
        BankHeader bank{};
        if (!readBankHeaders(file, start, header.bankSize, true, bank))
            continue;
        headerCopy_ = bank;
        modelTag_ = QByteArray(bank.modelTag, sizeof bank.modelTag);
        // The header's one data length is the first bank's; each bank's own second header
        // says how much of it holds records.
        banks_.push_back(bankEntryOf(bank, path, header.bankSize, start));
    }
    file.close();

    // An archive has no index: its header's channel info is the channel count.
    bankChannels_ = static_cast<int>(std::min<uint32_t>(header.channelInfo, kMaxMediaChannels));
    setBankPictureSizes(bankChannels_, true);
    std::stable_sort(banks_.begin(), banks_.end(), [](const BankEntry& a, const BankEntry& b) {
        return a.bankSerial < b.bankSerial;
    });
    // The archive's own folder becomes the root.
    root_ = QFileInfo(path).absolutePath();
    lastFailure_ = OpenFailure::None;
    return static_cast<int>(banks_.size());
}

// ---- per-recording media ------------------------------------------------------------------

int Reader::openConfig(const QString& root) {
    lastFailure_ = OpenFailure::NotMedia;
    failureDetail_.clear();
    const QString path = QString::asprintf("%s/Config/DudadIda.cfg", root.toUtf8().constData());
    // With no configuration file, the local defaults are loaded and -1 comes back with NotMedia.
    // MediaOpener treats that as nothing to stop for.
    if (!accessible(path)) {
        config::loadLocalConfig(4, deviceConfig_.data());
        return -1;
    }
    // A block that fails its digest may have been altered to get past the password: its
    // password is asked for all the same, and nothing else of it is used.
    std::array<uint8_t, kDeviceConfigBlockSize> block{};
    const config::ConfigFileState state = config::readMediaConfigState(path, block.data());
    if (state == config::ConfigFileState::Unreadable) {
        lastFailure_ = OpenFailure::Damaged;
        return -1;
    }
    // root_ is set before the password check, so a refused password still leaves it pointing here.
    root_ = root;
    const uint8_t* password = block.data() + 8;
    // Any non-zero byte among the 15 from offset 8 marks the media as protected;
    // kStoredPasswordMax bytes from there go to the check.
    if (std::any_of(password, password + 15, [](uint8_t b) { return b != 0; })) {
        const QByteArray stored(reinterpret_cast<const char*>(password), kStoredPasswordMax);
        if (!askPassword(stored, kPasswordConfigMode, QByteArray(kConfigPasswordKey))) {
            lastFailure_ = OpenFailure::PasswordRefused;
            return -1;
        }
    }
    // Tested only after the password, so a mismatching block still demands it. deviceConfig_ then
    // keeps its previous contents.
    if (state == config::ConfigFileState::DigestMismatch) {
        LOG_ERROR("Configuration %s fails its digest: its settings are not used\n",
                  path.toUtf8().constData());
        lastFailure_ = OpenFailure::Damaged;
        return -1;
    }
    deviceConfig_ = block;
    lastFailure_ = OpenFailure::None;
    return 0;
}

// Parses the name, reads the last kTrailerFromEnd bytes in one call, and accepts the legacy or
// current trailer only when it begins with the first kTrailerNameCompare bytes of that name.
bool Reader::catalogueRecordingFile(const QString& path, const QString& fileName,
                                    std::vector<RecordingDescriptor>& into) {
    auto parsed = parseRecordingName(fileName);
    if (!parsed)
        return false;
    const QByteArray name = fileName.toUtf8();
    if (name.size() < kTrailerNameCompare) {
        LOG_ERROR("Recording name too short to carry its trailer: %s\n", name.constData());
        return false;
    }
    const QByteArray expected = name.left(kTrailerNameCompare);

    PayloadFile file;
    if (!file.open(path))
        return false;
    const uint64_t size = file.size();
    // Both trailer forms lie in the last 2048 bytes: one read takes them.
    std::array<char, kTrailerFromEnd> tail{};
    // A short file is right-aligned in tail, so offsets from the end stay fixed and the leading
    // bytes stay zero. Example: a 500-byte file fills only the last 500 bytes of the buffer.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, kTrailerFromEnd));
    if (!readAt(file, size - tailSize, tail.data() + (kTrailerFromEnd - tailSize), tailSize))
        return false;
    file.close();
    FileTrailer trailer{};

    auto beginsWithName = [&](const char* bytes) {
        return std::memcmp(bytes, expected.constData(), kTrailerNameCompare) == 0;
    };
    const char* legacy = tail.data() + (kTrailerFromEnd - kLegacyTrailerFromEnd);
    // The legacy form is trusted only when the name appears at both of its places.
    const bool legacyRead = size >= static_cast<uint64_t>(kLegacyTrailerFromEnd);
    if (legacyRead && beginsWithName(legacy) && beginsWithName(legacy + kLegacyNameRepeatOffset)) {
        // Legacy trailer: durations in milliseconds and 12-byte event entries.
        std::memcpy(&trailer, legacy, kLegacyTrailerSize);
        // Legacy durations above 1000 are divided by 1000; smaller values are left as they are.
        if (trailer.durationSec > 1000)
            trailer.durationSec /= 1000;
        // Legacy event entries sit 12 bytes apart from offset 160, so they are copied field by
        // field rather than through the struct layout.
        for (int k = 0; k < kTrailerEventCount; ++k) {
            const uint32_t value =
                readLe<uint32_t>(reinterpret_cast<const uint8_t*>(legacy) + 160 + 12 * k);
            const uint32_t wide =
                readLe<uint32_t>(reinterpret_cast<const uint8_t*>(legacy) + 164 + 12 * k);
            trailer.events[k].value = value;
            trailer.events[k].wideValue = wide;
        }
    } else if (size >= static_cast<uint64_t>(kTrailerFromEnd)) {
        // The current trailer starts exactly kTrailerFromEnd bytes before the end. Shorter files
        // keep a zeroed trailer, fail the name test and are listed as cut short.
        std::memcpy(&trailer, tail.data(), sizeof trailer);
    }

    if (!beginsWithName(trailer.name)) {
        // A recording's name but no trailer of it: a file cut short (a card pulled out while
        // recording). Listed as damaged; what its container holds still plays.
        if (size == 0)
            return false;
        LOG_ERROR("Recording %s has no trailer: listed as cut short\n", name.constData());
        parsed->path = path;
        parsed->damage = EntryDamage::CutShort;
        // Follows the last file catalogued.
        currentMf2_ = parsed->mf2 != 0;
        into.push_back(*parsed);
        return true;
    }
    // A negative or oversized channel count drops the file from the catalogue.
    if (trailer.channelCount < 0 || trailer.channelCount > kTrailerMaxChannels) {
        LOG_ERROR("Recording %s claims %d channels\n", name.constData(), trailer.channelCount);
        return false;
    }

    parsed->path = path;
    parsed->trailer = trailer;
    currentMf2_ = parsed->mf2 != 0;
    into.push_back(std::move(*parsed));
    // The largest channel count across all files becomes the recording channel count.
    recordingChannels_ = std::max(recordingChannels_, static_cast<int>(trailer.channelCount));
    return true;
}

// Returns the total size of into, not the number of entries added by this call.
int Reader::catalogueFolder(const QString& folder, std::vector<RecordingDescriptor>& into) {
    // Names straight from the directory, sorted here: a sorted QDir listing builds the file
    // information of every entry, which costs about as much as reading the trailers.
    QStringList names;
    QDirIterator entries(folder, {QStringLiteral("*.mp4"), QStringLiteral("*.mf2")}, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        names.append(entries.fileName());
    }
    // Plain string order; finishRecordingCatalogue sorts by sequence afterwards if needed.
    std::sort(names.begin(), names.end());
    into.reserve(into.size() + size_t(names.size()));
    const QString prefix = folder + QLatin1Char('/');
    // Files that fail are skipped without a trace in the result.
    for (const QString& name : names)
        catalogueRecordingFile(prefix + name, name, into);
    return static_cast<int>(into.size());
}

void Reader::finishRecordingCatalogue(std::vector<RecordingDescriptor>& list) {
    // Picture sizes come from the first descriptor, taken before any sort, so they are those of
    // the first file in name order.
    zeroPictureSizes();
    if (!list.empty()) {
        const RecordingDescriptor& first = list.front();
        for (int c = 0; c < first.channelCount(); ++c) {
            width_[c] = first.trailer.picture[c].width;
            height_[c] = first.trailer.picture[c].height;
        }
    }
    const auto bySequence = [](const RecordingDescriptor& a, const RecordingDescriptor& b) {
        return a.sequence < b.sequence;
    };
    // Names begin with the zero-padded sequence, so a folder listed by name is usually in
    // order already; a sort would still move every 1.7 KB descriptor several times.
    if (!std::is_sorted(list.begin(), list.end(), bySequence))
        std::stable_sort(list.begin(), list.end(), bySequence);
}

int Reader::openRecordFolder(const QString& root) {
    QMutexLocker lock(&mutex_);
    lastFailure_ = OpenFailure::NotMedia;
    failureDetail_.clear();
    // The previous catalogue is cleared before looking, so a failure leaves no recordings listed.
    recordings_.clear();
    workPath_.clear();
    recordingChannels_ = 0;
    const QString folder = QString::asprintf("%s/%s", root.toUtf8().constData(), "record");
    if (!QFileInfo(folder).isDir())
        return -1;
    // A missing record folder and an empty one both give -1 with NotMedia.
    if (catalogueFolder(folder, recordings_) == 0)
        return -1;
    finishRecordingCatalogue(recordings_);
    // workPath_ points at the configuration path whether or not that file exists.
    workPath_ = QString::asprintf("%s/Config/DudadIda.cfg", root.toUtf8().constData());
    root_ = root;
    lastFailure_ = OpenFailure::None;
    return static_cast<int>(recordings_.size());
}

int Reader::openFolder(const QString& path) {
    QMutexLocker lock(&mutex_);
    lastFailure_ = OpenFailure::NotMedia;
    failureDetail_.clear();
    // Returns 0, not -1, when nothing is found; root_ and the failure code change only when
    // recordings were found.
    if (!QFileInfo(path).isDir())
        return 0;
    recordings_.clear();
    recordingChannels_ = 0;
    catalogueFolder(path, recordings_);
    finishRecordingCatalogue(recordings_);
    if (!recordings_.empty()) {
        root_ = path;
        lastFailure_ = OpenFailure::None;
    }
    return static_cast<int>(recordings_.size());
}

int Reader::openRecordingFile(const QString& path) {
    QMutexLocker lock(&mutex_);
    lastFailure_ = OpenFailure::NotMedia;
    failureDetail_.clear();
    recordings_.clear();
    recordingChannels_ = 0;
    // The recording's own name is the part of the file name from "REC_" on; a folder name
    // containing "REC_" must not take part.
    const QString fileName = QFileInfo(path).fileName();
    const int rec = fileName.indexOf(QLatin1String("REC_"));
    if (rec < 0)
        return 0;
    // First pass, into a scratch list, only to learn the name stored in the trailer.
    std::vector<RecordingDescriptor> probe;
    if (!catalogueRecordingFile(path, fileName.mid(rec), probe))
        return 0;
    // The name the recorder stored in the trailer is the one the fields are read from; a file
    // cut short has no trailer and keeps the name it has.
    const FileTrailer& trailer = probe.front().trailer;
    const QString storedName =
        probe.front().damage == EntryDamage::CutShort
            ? fileName.mid(rec)
            : QString::fromUtf8(trailer.name,
                                static_cast<int>(qstrnlen(trailer.name, sizeof trailer.name)));
    // Reset again because the first pass raised recordingChannels_.
    recordingChannels_ = 0;
    // Second pass over the same file, this time parsing the stored name, so the descriptor's
    // fields follow the recorder's name rather than the file name.
    if (!catalogueRecordingFile(path, storedName, recordings_))
        return 0;
    finishRecordingCatalogue(recordings_);
    root_ = QFileInfo(path).absolutePath();
    lastFailure_ = OpenFailure::None;
    return static_cast<int>(recordings_.size());
}

// Example: with recordings spanning 10-20, 30-40 and 50-60, the range 25..45 selects only 30-40,
// because 50 lies past 45. The range 25..55 selects 30-40 and 50-60, stopping at the item that
// holds 55.
int Reader::selectRange(int kind, int64_t start, int64_t end) {
    QMutexLocker lock(&mutex_);
    auto select = [&](const auto& catalogue, auto& selection, auto spanOf) {
        selection.clear();
        bool started = false;
        for (const auto& item : catalogue) {
            const auto [from, to] = spanOf(item);
            // The selection begins with the first item that overlaps the range, so a start in
            // a gap between recordings still finds the recordings after it; it ends with the
            // item holding the end, or before the first item beyond it.
            if (!started && from <= end && start <= to)
                started = true;
            if (!started)
                continue;
            if (from > end)
                break;
            selection.push_back(item);
            if (from <= end && end <= to)
                break;
        }
        return static_cast<int>(selection.size());
    };
    if (kind == kBankMedia)
        return select(banks_, bankSelection_, [](const BankEntry& b) {
            return std::pair<int64_t, int64_t>(b.startTime, b.endTime);
        });
    if (kind == kRecordingMedia)
        return select(recordings_, recordingSelection_, [](const RecordingDescriptor& d) {
            return std::pair<int64_t, int64_t>(d.startEpoch(), d.endEpoch());
        });
    return static_cast<int>(start);
}

void Reader::reset() {
    QMutexLocker lock(&mutex_);
    banks_.clear();
    recordings_.clear();
    bankSelection_.clear();
    recordingSelection_.clear();
    zeroPictureSizes();
    recordingChannels_ = 0;
    root_.clear();
    workPath_.clear();
    mediaInfo_ = MediaInfo{};
    bankChannels_ = 0;
    headerCopy_ = BankHeader{};
    modelTag_.clear();
    // Authorisation is dropped as well, so the next protected media asks for its password again.
    authorised_ = 0;
    lastFailure_ = OpenFailure::None;
}

// ---- accessors ----------------------------------------------------------------------------

std::vector<BankEntry> Reader::bankCatalogue() const {
    // Returns a copy taken under the lock, so the caller can keep it while a new scan runs.
    QMutexLocker lock(&mutex_);
    return banks_;
}

std::vector<RecordingDescriptor> Reader::recordingCatalogue() const {
    QMutexLocker lock(&mutex_);
    return recordings_;
}

std::vector<BankEntry> Reader::bankSelection() const {
    QMutexLocker lock(&mutex_);
    return bankSelection_;
}

std::vector<RecordingDescriptor> Reader::recordingSelection() const {
    QMutexLocker lock(&mutex_);
    return recordingSelection_;
}

int Reader::recordingChannelCount() const {
    return recordingChannels_;
}

int Reader::channelCount() const {
    // Goes by the kind last passed to setMediaKind.
    return mediaKind_ == kRecordingMedia ? recordingChannelCount() : bankChannelCount();
}

int Reader::mediaKind() const {
    return mediaKind_;
}
void Reader::setMediaKind(int kind) {
    mediaKind_ = kind;
}

uint32_t Reader::pictureWidth(int channel) const {
    // Channels outside 0 to kMaxChannels - 1 read as 0.
    return channel >= 0 && channel < kMaxChannels ? width_[channel] : 0;
}

uint32_t Reader::pictureHeight(int channel) const {
    return channel >= 0 && channel < kMaxChannels ? height_[channel] : 0;
}

bool Reader::isAuthorised() const {
    return authorised_ != 0;
}
QString Reader::rootPath() const {
    return root_;
}
QString Reader::configPath() const {
    return workPath_;
}
QByteArray Reader::modelTag() const {
    return modelTag_;
}

} // namespace korvex
