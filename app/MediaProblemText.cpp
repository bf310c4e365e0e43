/*
 * Turns a MediaProblem and its path into a headline and a detail sentence for the banner. The
 * headline names the path in native separators. The detail is chosen by the problem's kind and
 * fills in the file name, sizes and entry counts the problem carries.
 */
#include "MediaProblemText.h"

#include <QDir>
#include <QLocale>

namespace korvex {

namespace {

// Byte counts as people read them: "512,431".
QString bytes(int64_t value) {
    // The English locale always groups digits with commas, whatever the system locale is.
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(value));
}

QString entries(int count) {
    // For example, a count of 1 gives "1 entry", and 3 or 0 give "3 entries" or "0 entries".
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

QString detailOf(const MediaProblem& p) {
    using Kind = MediaProblem::Kind;
    switch (p.kind) {
    case Kind::None:
        return QStringLiteral("No recordings could be read from it.");
    case Kind::Missing:
        return QStringLiteral("There is no file or folder by that name (any more). If it is on a "
                              "card, check that the card is still inserted and mounted.");
    case Kind::EmptyFolder:
        return QStringLiteral("The folder is empty: there is no recorder media in it.");
    case Kind::NotMedia:
        // A non-negative size selects the wording for a single file. Otherwise the wording for a
        // folder is used, with the folder's entry count.
        if (p.size >= 0)
            return QStringLiteral("%1 is not recorder media. Open a card folder, a recording "
                                  "(.mp4, .mf2) or a smart-backup archive (.smb).")
                .arg(p.file);
        return QStringLiteral("The folder holds %1 but no recorder media: no index.dav, no "
                              "\"record\" folder and no .mp4 or .mf2 recordings.")
            .arg(entries(p.fileCount));
    case Kind::IndexTooShort:
        return QStringLiteral("%1 is %2 bytes; a recorder index is at least %3 bytes. The index "
                              "is damaged or was cut short when it was copied.")
            .arg(p.file, bytes(p.size), bytes(p.expectedSize));
    case Kind::IndexDamaged:
        return QStringLiteral("%1 (%2 bytes) describes banks that cannot exist: the media size or "
                              "bank size written in it is damaged.")
            .arg(p.file, bytes(p.size));
    case Kind::MissingBankFile:
        // When the index gives no bank file name, a generic sentence is used instead of naming
        // one.
        return p.file.isEmpty()
                   ? QStringLiteral("A bank file named by the index is not on the card.")
                   : QStringLiteral("The index names the bank file %1, but it is not on the card. "
                                    "The card or its copy is incomplete.")
                         .arg(p.file);
    case Kind::NoRecordings:
        // A file field of "record" means the card's record folder was searched. Any other value
        // means the card's index was read.
        if (p.file == QLatin1String("record"))
            return QStringLiteral("The \"record\" folder holds %1 but not one recording that can "
                                  "be read.")
                .arg(entries(p.fileCount));
        return QStringLiteral("The card's index opened, but none of its banks holds a "
                              "recording.");
    case Kind::RecordingDamaged:
        return QStringLiteral("%1 (%2 bytes) is named like a recording but is damaged: its end, "
                              "where the recorder notes the channels and the duration, is "
                              "missing. The file was probably cut short.")
            .arg(p.file, bytes(p.size));
    case Kind::NotRecordingName:
        return QStringLiteral("%1 is not named the way the recorder names its recordings "
                              "(REC_<number>_<date>-<time>_<flags>.mp4 or .mf2).")
            .arg(p.file);
    case Kind::ArchiveDamaged:
        return QStringLiteral("%1 (%2 bytes) is a damaged smart-backup archive: it ends before "
                              "the banks its header lists.")
            .arg(p.file, bytes(p.size));
    case Kind::NotArchive:
        return QStringLiteral("%1 does not start like a smart-backup archive.").arg(p.file);
    case Kind::PasswordRefused:
        return QStringLiteral("The media are protected by a password, and the right password "
                              "was not entered. They stay closed; open them again to retry.");
    }
    // Reached only by a kind value outside the listed cases; the detail is then an empty string.
    return QString();
}

} // namespace

MediaProblemWords mediaProblemWords(const MediaProblem& problem, const QString& path) {
    // toNativeSeparators shows the path the way the platform writes paths.
    return {QStringLiteral("Cannot open %1").arg(QDir::toNativeSeparators(path)),
            detailOf(problem)};
}

MediaProblemWords noCardFoundWords() {
    return {QStringLiteral("No recorder card found"),
            QStringLiteral("Open a card folder, a recording (.mp4, .mf2) or a smart-backup "
                           "archive (.smb) with the Open button, or drop it on this window.")};
}

} // namespace korvex
