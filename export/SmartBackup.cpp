/*
 * Turns a BackupResult into the one sentence shown to the user, choosing the wording by its
 * outcome and filling in its detail or, for a finished backup, the written paths.
 */
#include "SmartBackup.h"

#include <QFileInfo>

namespace korvex {

QString backupResultText(const BackupResult& result) {
    using Outcome = BackupResult::Outcome;
    const QString& d = result.detail;
    switch (result.outcome) {
    case Outcome::Done:
        // A single written file is named by its full path; otherwise the count and the folder of
        // the first written path are shown, e.g. three copies in /media/backup give "3 files in
        // /media/backup". An empty list gives an empty folder.
        if (result.written.size() == 1)
            return QStringLiteral("Backup written and checked: %1").arg(result.written.first());
        return QStringLiteral("Backup written and checked: %1 files in %2")
            .arg(result.written.size())
            .arg(result.written.isEmpty() ? QString()
                                          : QFileInfo(result.written.first()).absolutePath());
    case Outcome::NothingChosen:
        return QStringLiteral("Nothing to back up: choose at least one recording.");
    case Outcome::TooManyEntries:
        // The limit comes from kSmartBackupMaxEntries, and the detail carries what was chosen,
        // such as "51 chosen".
        return QStringLiteral("A backup takes at most %1 recordings (%2).")
            .arg(kSmartBackupMaxEntries)
            .arg(d);
    case Outcome::TargetExists:
        return QStringLiteral("%1 already exists; it was left as it is and nothing was written.")
            .arg(d);
    case Outcome::FolderMissing:
        return QStringLiteral("The folder %1 does not exist; nothing was written.").arg(d);
    case Outcome::SameFile:
        return QStringLiteral("%1 would be copied onto itself; choose another folder.").arg(d);
    case Outcome::PasswordUnfit:
        return QStringLiteral("This password cannot protect an archive: %1.").arg(d);
    case Outcome::MixedBankSizes:
        return QStringLiteral("The chosen banks are not from one card (bank sizes %1).").arg(d);
    case Outcome::SourceUnreadable:
        // SourceUnreadable and WriteFailed share this wording; the detail holds the file and the
        // system's reason.
        return QStringLiteral("Backup failed, nothing was kept: %1").arg(d);
    case Outcome::SourceChanged:
        return QStringLiteral("Backup failed, nothing was kept: %1 no longer holds the chosen "
                              "recording (the card changed since it was opened).")
            .arg(d);
    case Outcome::WriteFailed:
        return QStringLiteral("Backup failed, nothing was kept: %1").arg(d);
    case Outcome::CheckFailed:
        return QStringLiteral("Backup failed, nothing was kept: what was written does not read "
                              "back as the card (%1).")
            .arg(d);
    case Outcome::Stopped:
        return QStringLiteral("Backup cancelled; nothing was kept.");
    }
    // Reached only for a value outside the listed outcomes, which gets an empty text.
    return QString();
}

} // namespace korvex
