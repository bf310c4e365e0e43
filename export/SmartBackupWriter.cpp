/*
 * Builds a smart-backup archive in steps that must run in order. refusedRequest rejects what the
 * request itself rules out. headerAndIndex and copyBanks fill a temporary file made by OutputFile.
 * checkArchive reopens that file with Reader and compares its catalogue and bytes with the
 * sources, and only after that does commit give the file the target name. Each bank's first header
 * is checked against the catalogue just before the bank is copied, so a reused slot stops the
 * backup. One ByteCounter runs through both copying and comparing, and each step returns a
 * BackupResult only on failure, the first of which ends the backup.
 */
#include "SmartBackupWriter.h"

#include "OutputFile.h"
#include "PasswordCheck.h"
#include "Reader.h"
#include "RecordFormat.h"
#include "SmartBackupIo.h"
#include "StoredPassword.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace korvex {

using namespace backup_io;
using Outcome = BackupResult::Outcome;

namespace {

// Names a bank in messages by its serial, its byte offset and the file it sits in, so a failure
// points at one place on the media.
QString bankName(const BankEntry& bank) {
    return QStringLiteral("bank %1 at byte %2 of %3")
        .arg(bank.bankSerial)
        .arg(bank.fileOffset)
        .arg(bank.filePath);
}

// What the request itself rules out, before anything is opened.
std::optional<BackupResult> refusedRequest(const ArchiveRequest& request) {
    // Checked first: every later step reads request.banks.front(), which is only valid on a
    // non-empty list.
    if (request.banks.empty())
        return failure(Outcome::NothingChosen);
    if (request.banks.size() > size_t(kSmartBackupMaxEntries))
        return failure(Outcome::TooManyEntries,
                       QStringLiteral("%1 chosen").arg(request.banks.size()));
    // An empty password means an unprotected archive, so only a given one is tested by
    // archivePasswordProblem.
    if (!request.password.isEmpty()) {
        const QString problem = archivePasswordProblem(request.password);
        if (!problem.isEmpty())
            return failure(Outcome::PasswordUnfit, problem);
    }
    // All banks must share one size: the header stores a single bankSize and checkArchive steps
    // through the archive by the first bank's size, so a mixed list would misplace every later
    // bank.
    const uint32_t bankSize = request.banks.front().bankSize;
    for (const BankEntry& bank : request.banks) {
        if (bank.bankSize != bankSize)
            return failure(
                Outcome::MixedBankSizes,
                QStringLiteral("%1 bytes and %2 bytes").arg(bankSize).arg(bank.bankSize));
    }
    // A bank smaller than kFirstRecordOffset cannot hold even one record; this is reported as an
    // unreadable source.
    if (bankSize < kFirstRecordOffset)
        return failure(Outcome::SourceUnreadable,
                       QStringLiteral("a bank size of %1 bytes holds no records").arg(bankSize));
    const QFileInfo target(request.target);
    if (!QFileInfo(target.absolutePath()).isDir())
        return failure(Outcome::FolderMissing, target.absolutePath());
    // isSymLink catches a dangling link, which exists() reports as missing because it follows the
    // link.
    if (target.exists() || target.isSymLink())
        return failure(Outcome::TargetExists, request.target);
    return std::nullopt;
}

// Returns the header followed by one SmbIndexRecord per bank, in request order; both are zeroed
// first so every field not set below, padding included, holds zeros.
QByteArray headerAndIndex(const ArchiveRequest& request) {
    const BankEntry& first = request.banks.front();
    SmbHeader header;
    std::memset(&header, 0, sizeof header);
    header.magic1 = kSmbMagic1;
    header.magic2 = kSmbMagic2;
    if (!request.password.isEmpty()) {
        header.passwordFlag = 1;
        // The header takes the first kSmbPasswordSize bytes of archiveStoredPassword's result,
        // never the typed text.
        const QByteArray stored = archiveStoredPassword(request.password.toUtf8());
        std::memcpy(header.password, stored.constData(), kSmbPasswordSize);
    }
    header.channelInfo = first.channelInfo;
    header.entryCount = uint32_t(request.banks.size());
    // Readers of older archives take this one length for every bank; each bank's own second
    // header holds its real one.
    header.dataLength = first.dataLength;
    header.bankSize = first.bankSize;

    QByteArray bytes(reinterpret_cast<const char*>(&header), sizeof header);
    for (const BankEntry& bank : request.banks) {
        SmbIndexRecord record;
        std::memset(&record, 0, sizeof record);
        // The free leading bytes name where the bank came from.
        const QByteArray source = QFileInfo(bank.filePath).fileName().toUtf8().left(31);
        // The file name is cut to 31 bytes of UTF-8 before it is copied in.
        std::memcpy(record.opaque, source.constData(), size_t(source.size()));
        record.startTime = bank.startTime;
        record.endTime = bank.endTime;
        record.bankSerial = bank.bankSerial;
        record.channelInfo = bank.channelInfo;
        record.eventFlag = bank.eventFlag;
        record.slotNumber = bank.slotNumber;
        record.dataLength = bank.dataLength;
        record.bankSize = bank.bankSize;
        // This is the bank's place in its source file; checkArchive looks the archived banks up by
        // their position in the archive instead.
        record.fileOffset = bank.fileOffset;
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    return bytes;
}

// The bank must still be the one the catalogue listed: a recorder that reused the slot since
// (or a card swapped in the reader) would put another recording into the evidence.
std::optional<BackupResult> checkSourceBank(const Fd& source, const BankEntry& bank) {
    QString error;
    const std::optional<uint64_t> size = fileSize(source, bank.filePath, &error);
    if (!size)
        return failure(Outcome::SourceUnreadable, error);
    // The file must reach the bank's end: a bank at offset 4096 with a size of 1024 needs a file
    // of at least 5120 bytes.
    if (*size < bank.fileOffset + bank.bankSize)
        return failure(Outcome::SourceUnreadable,
                       QStringLiteral("%1 is cut short (%2 bytes)").arg(bankName(bank)).arg(*size));
    // Only the bank's first header is read; it must pass headerInUse and carry the serial the
    // catalogue recorded.
    BankHeader first{};
    if (!readExactly(source, bank.filePath, bank.fileOffset, reinterpret_cast<char*>(&first),
                     sizeof first, &error))
        return failure(Outcome::SourceUnreadable, error);
    if (!headerInUse(first) || first.bankSerial != bank.bankSerial)
        return failure(Outcome::SourceChanged, bankName(bank));
    return std::nullopt;
}

// Copies every bank after the header; the archive's descriptor is left at its end.
std::optional<BackupResult> copyBanks(const ArchiveRequest& request, const Fd& archive,
                                      const QString& archivePath, ByteCounter& counter) {
    // Banks are appended in request order, each right after the previous one, which is the order
    // and spacing checkArchive later walks.
    for (const BankEntry& bank : request.banks) {
        qDebug("Read FileName %s", qUtf8Printable(bank.filePath));
        qDebug("bankSeq %d  OneBankSize %d position %lld", bank.slotNumber, int(bank.bankSize),
               static_cast<long long>(bank.fileOffset));
        QString error;
        // Each source is opened for its own bank and closed when source leaves scope at the end of
        // the iteration.
        const Fd source = openForReading(bank.filePath, &error);
        if (!source.ok())
            return failure(Outcome::SourceUnreadable, error);
        if (auto refused = checkSourceBank(source, bank))
            return refused;
        // copyStretch appends to the archive descriptor and adds to counter, so the first half of
        // the progress grows bank by bank.
        const StretchResult copied =
            copyStretch(source, bank.filePath, bank.fileOffset, bank.bankSize, archive, archivePath,
                        counter, &error);
        // outcomeOf turns a stop, read, write or difference into the backup's outcome; error
        // already holds the reason.
        if (copied != StretchResult::Done)
            return failure(outcomeOf(copied), error);
    }
    return std::nullopt;
}

// Opens the written archive as the viewer will (with the password when it has one) and compares
// its catalogue and every bank's bytes with the sources.
std::optional<BackupResult> checkArchive(const ArchiveRequest& request, const QString& archivePath,
                                         const QString& finalName, ByteCounter& counter) {
    Reader reader;
    const QString password = request.password;
    // The prompt answers false whenever the request had no password, and otherwise checks the
    // request's password against the stored form the reader asks with.
    reader.setPasswordPrompt([password](const PasswordRequest& asked) {
        return !password.isEmpty() && checkPassword(password, asked.stored, asked.mode, asked.key);
    });
    // The archive must open with exactly as many banks as were written; any other count fails the
    // check.
    const int count = reader.openBackupFile(archivePath);
    if (count != int(request.banks.size()))
        return failure(Outcome::CheckFailed, QStringLiteral("%1 opens with %2 of its %3 banks")
                                                 .arg(finalName)
                                                 .arg(count)
                                                 .arg(request.banks.size()));
    // Keyed by the position the reader reports for each bank, the key the loop below looks up.
    std::map<uint64_t, BankEntry> archived;
    for (const BankEntry& entry : reader.bankCatalogue())
        archived[entry.fileOffset] = entry;

    QString error;
    const Fd archive = openForReading(archivePath, &error);
    if (!archive.ok())
        return failure(Outcome::CheckFailed, error);
    // Every bank has this size, as refusedRequest made sure.
    const uint64_t size = request.banks.front().bankSize;
    // The first bank starts right after the header and one index record per bank; each later one
    // starts bankSize bytes further on, as copyBanks wrote them.
    uint64_t offset = sizeof(SmbHeader) + sizeof(SmbIndexRecord) * request.banks.size();
    for (const BankEntry& bank : request.banks) {
        const auto found = archived.find(offset);
        // The times of a bank come from its own headers in both places (only the end time of
        // a bank whose second header sits at the old place differs, so it is not compared).
        if (found == archived.end() || found->second.bankSerial != bank.bankSerial ||
            found->second.startTime != bank.startTime)
            return failure(Outcome::CheckFailed,
                           QStringLiteral("%1 does not list %2").arg(finalName, bankName(bank)));
        const Fd source = openForReading(bank.filePath, &error);
        if (!source.ok())
            return failure(Outcome::SourceUnreadable, error);
        // Compares the bank's bytes at offset in the archive with the source at its catalogued
        // offset, counting them as the second half of the progress.
        const StretchResult compared =
            compareStretch(source, bank.filePath, bank.fileOffset, archive, finalName, offset, size,
                           counter, &error);
        if (compared != StretchResult::Done)
            return failure(outcomeOf(compared), error);
        offset += size;
    }
    return std::nullopt;
}

} // namespace

BackupResult writeSmartBackupArchive(const ArchiveRequest& request, const BackupControl& control) {
    qDebug("SmartBackup <<<START>>>");
    if (auto refused = refusedRequest(request))
        return *refused;

    // OutputFile creates the file under a temporary name; the target name is untouched until
    // commit.
    OutputFile output;
    if (!output.create(request.target))
        return failure(Outcome::WriteFailed, output.error());
    const QString temporary = output.temporaryPath();
    qDebug("file name :: %s", qUtf8Printable(request.target));

    ByteCounter counter{control};
    // Every bank's bytes count twice, once copied and once compared: three banks of 4 MiB give a
    // total of 24 MiB, and the bar stands at half when copying ends.
    counter.total = 2 * uint64_t(request.banks.size()) * request.banks.front().bankSize;
    control.report(0, counter.total);
    {
        QString error;
        // Without O_CREAT this open succeeds only on a file that already exists, the one
        // output.create made; O_TRUNC empties it first.
        const Fd archive(
            ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!archive.ok())
            return failure(
                Outcome::WriteFailed,
                systemError(QStringLiteral("cannot write %1").arg(request.target), errno));
        // Header and index go first, so the descriptor stands at the first bank's place when
        // copyBanks starts appending.
        const QByteArray head = headerAndIndex(request);
        if (!writeAll(archive, request.target, head.constData(), size_t(head.size()), &error))
            return failure(Outcome::WriteFailed, error);
        if (auto failed = copyBanks(request, archive, request.target, counter))
            return *failed;
        // Errors the file system only reports when the data goes to the disk surface here.
        if (::fdatasync(archive.get()) != 0)
            return failure(
                Outcome::WriteFailed,
                systemError(QStringLiteral("cannot write %1").arg(request.target), errno));
    }
    // The write descriptor closed at the end of the block above; the archive is now read back
    // through its temporary path.
    if (auto failed = checkArchive(request, temporary, request.target, counter))
        return *failed;

    // commit(false) gives the temporary file its final name; Exists means the name was taken after
    // refusedRequest checked it.
    switch (output.commit(false)) {
    case OutputFile::Commit::Done:
        break;
    case OutputFile::Commit::Exists:
        return failure(Outcome::TargetExists, request.target);
    case OutputFile::Commit::Failed:
        return failure(Outcome::WriteFailed, output.error());
    }
    qDebug("SmartBackup Successfull!!!");
    BackupResult done;
    done.outcome = Outcome::Done;
    done.written = QStringList{request.target};
    return done;
}

} // namespace korvex
