/*
 * Copies chosen recording files into an existing folder so that the backup is whole or absent.
 * plan checks the request and every file before any write and lists the copies. copyRecordingFiles
 * then runs copyOne for each: it writes under an OutputFile's temporary name, flushes, checks the
 * length and compares byte for byte with the source, and only then commits. One ByteCounter shared
 * by all copies drives the progress, and a failure removes the files this run already committed.
 */
#include "SmartBackupCopier.h"

#include "OutputFile.h"
#include "SmartBackupIo.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace korvex {

using namespace backup_io;
using Outcome = BackupResult::Outcome;

namespace {

// One file to copy: the source path as given, the absolute target in the chosen folder, and the
// source size taken while planning, which bounds both the copy and the check.
struct PlannedCopy {
    QString source;
    QString target;
    uint64_t size = 0;
};

// Everything that would make the copy unsound is found before the first byte is written.
std::optional<BackupResult> plan(const CopyRequest& request, std::vector<PlannedCopy>& copies) {
    if (request.files.isEmpty())
        return failure(Outcome::NothingChosen);
    if (request.files.size() > kSmartBackupMaxEntries)
        return failure(Outcome::TooManyEntries,
                       QStringLiteral("%1 chosen").arg(request.files.size()));
    if (!QFileInfo(request.folder).isDir())
        return failure(Outcome::FolderMissing, request.folder);
    QSet<QString> names;
    for (const QString& source : request.files) {
        const QFileInfo info(source);
        PlannedCopy copy;
        copy.source = source;
        copy.target =
            QFileInfo(request.folder + QLatin1Char('/') + info.fileName()).absoluteFilePath();
        // Duplicates are found by file name alone, since all targets share one folder: a later
        // source whose name is already planned is skipped without being checked.
        if (names.contains(info.fileName()))
            continue; // the same recording chosen twice is copied once
        names.insert(info.fileName());
        if (!info.isFile())
            return failure(Outcome::SourceUnreadable,
                           QStringLiteral("%1 is not a readable file").arg(source));
        // sameFile compares device and inode, so a target reached through another path or a link
        // to the source is caught; a target that does not exist yet never matches.
        if (sameFile(source, copy.target))
            return failure(Outcome::SameFile, source);
        const QFileInfo target(copy.target);
        // isSymLink is asked too because exists() follows links, so a dangling link at the target
        // would otherwise pass.
        if (target.exists() || target.isSymLink())
            return failure(Outcome::TargetExists, copy.target);
        copy.size = uint64_t(info.size());
        copies.push_back(copy);
    }
    return std::nullopt;
}

// Copies one file to its temporary and checks it; the caller names it.
std::optional<BackupResult> copyOne(const PlannedCopy& copy, OutputFile& output,
                                    ByteCounter& counter) {
    qDebug("%s==>%s", qUtf8Printable(copy.source), qUtf8Printable(copy.target));
    QString error;
    const Fd source = openForReading(copy.source, &error);
    if (!source.ok())
        return failure(Outcome::SourceUnreadable, error);
    if (!output.create(copy.target))
        return failure(Outcome::WriteFailed, output.error());
    const QString temporary = output.temporaryPath();
    {
        // The temporary must already exist, since O_CREAT is not given; the enclosing block ends
        // the life of this handle before the file is read back.
        const Fd to(
            ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!to.ok())
            return failure(Outcome::WriteFailed,
                           systemError(QStringLiteral("cannot write %1").arg(copy.target), errno));
        const StretchResult copied =
            copyStretch(source, copy.source, 0, copy.size, to, copy.target, counter, &error);
        if (copied != StretchResult::Done)
            return failure(outcomeOf(copied), error);
        // The data is pushed to the device before the check and the naming; a failure here, such
        // as a full disk showing late, counts as a write failure.
        if (::fdatasync(to.get()) != 0)
            return failure(Outcome::WriteFailed,
                           systemError(QStringLiteral("cannot write %1").arg(copy.target), errno));
    }
    const Fd written = openForReading(temporary, &error);
    if (!written.ok())
        return failure(Outcome::CheckFailed, error);
    // The length is checked first, so a short or long copy fails with its own message before any
    // comparison.
    const std::optional<uint64_t> size = fileSize(written, copy.target, &error);
    if (!size || *size != copy.size)
        return failure(Outcome::CheckFailed,
                       QStringLiteral("%1 is not as long as %2").arg(copy.target, copy.source));
    const StretchResult compared =
        compareStretch(source, copy.source, 0, written, copy.target, 0, copy.size, counter, &error);
    if (compared != StretchResult::Done)
        return failure(outcomeOf(compared), error);
    return std::nullopt;
}

} // namespace

BackupResult copyRecordingFiles(const CopyRequest& request, const BackupControl& control) {
    qDebug("SmartBackup <<<START>>>");
    std::vector<PlannedCopy> copies;
    if (auto refused = plan(request, copies))
        return *refused;

    ByteCounter counter{control};
    // Each byte is counted twice, once copied and once compared: two files of 3 MiB and 1 MiB give
    // a total of 8 MiB.
    for (const PlannedCopy& copy : copies)
        counter.total += 2 * copy.size;
    control.report(0, counter.total);

    QStringList placed;
    // A failure takes back the copies this run already named: a backup is whole or absent.
    auto undo = [&placed](BackupResult result) {
        for (const QString& path : placed)
            QFile::remove(path);
        return result;
    };
    for (const PlannedCopy& copy : copies) {
        OutputFile output;
        if (auto failed = copyOne(copy, output, counter))
            return undo(*failed);
        // placed holds only the targets this run committed, so files that were in the folder
        // before are never removed by undo.
        switch (output.commit(false)) {
        case OutputFile::Commit::Done:
            placed.append(copy.target);
            break;
        case OutputFile::Commit::Exists:
            return undo(failure(Outcome::TargetExists, copy.target));
        case OutputFile::Commit::Failed:
            return undo(failure(Outcome::WriteFailed, output.error()));
        }
    }
    qDebug("SmartBackup Successfull!!!");
    BackupResult done;
    done.outcome = Outcome::Done;
    done.written = placed;
    return done;
}

} // namespace korvex
