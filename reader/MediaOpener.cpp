/*
 * Turns a card found by findMedia, or a path the user handed over, into a catalogue in the Reader
 * plus an OpenResult. openMediaPath sorts the path by existence, directory and extension text,
 * then calls the Reader's open methods in a fixed order. openFoundMedia skips that sorting because
 * findMedia already chose the kind. Every branch ends in refused or loaded, and in this file only
 * loaded sets the Reader's media kind. On failure, both public entry points ask
 * diagnoseOpenFailure, which reads the Reader's last failure code, so no other open call may run
 * between the failure and the diagnosis.
 */
#include "MediaOpener.h"

#include "Reader.h"

#include <QFileInfo>

namespace korvex {

namespace {

// Leaves ok false and count 0 from the defaults. Kind 1 marks bank media and 2 per-recording
// media, telling the caller which one was being tried.
OpenResult refused(int kind, const QString& message) {
    OpenResult r;
    r.kind = kind;
    r.message = message;
    return r;
}

// Sets the Reader's media kind even when count is 0, so Reader::channelCount takes its source from
// the kind just tried. A zero count still becomes a not-ok result carrying a message.
OpenResult loaded(Reader& reader, int kind, int count) {
    reader.setMediaKind(kind);
    OpenResult r;
    r.ok = count > 0;
    r.kind = kind;
    r.count = count;
    if (!r.ok)
        r.message = QStringLiteral("no recordings found");
    return r;
}

// The Reader's own detail text wins because it names the file and its sizes. A refused password is
// the exception and always reads "password refused". Without usable detail, the failure code picks
// a fixed text, and any other code gets the caller's fallback.
QString failureText(const Reader& reader, const QString& fallback) {
    if (!reader.failureDetail().isEmpty() && reader.lastFailure() != OpenFailure::PasswordRefused)
        return reader.failureDetail();
    switch (reader.lastFailure()) {
    case OpenFailure::PasswordRefused:
        return QStringLiteral("password refused");
    case OpenFailure::MissingBankFile:
        return QStringLiteral("a bank file is missing");
    case OpenFailure::Damaged:
        return QStringLiteral("damaged media (see the log)");
    default:
        return fallback;
    }
}

bool passwordRefused(const Reader& reader) {
    return reader.lastFailure() == OpenFailure::PasswordRefused;
}

// Expects the index to be open already, through openIndex here or findMedia before, because
// scanBanks reads its size fields. A negative count is a failure; 0 reaches loaded and becomes "no
// recordings found".
OpenResult openBanks(Reader& reader, const QString& root) {
    const int count = reader.scanBanks(root);
    if (count < 0)
        return refused(1, failureText(reader, QStringLiteral("cannot read the bank files")));
    return loaded(reader, 1, count);
}

// Tries bank media first, then per-recording media in a record subfolder, then a folder that holds
// recordings directly. Only a refused password ends the chain early.
OpenResult openCardFolder(Reader& reader, const QString& root) {
    if (reader.openIndex(root) == 0)
        return openBanks(reader, root);
    if (passwordRefused(reader))
        return refused(1, failureText(reader, QString()));
    // Saved here because the later open calls reset lastFailure and failureDetail. A damaged index
    // can then still be reported when nothing else opens.
    const bool damagedIndex = reader.lastFailure() == OpenFailure::Damaged;
    const QString indexDetail = reader.failureDetail();

    // A configuration that fails its digest is logged by the store; the recordings are still
    // shown, only a refused password keeps them closed.
    const QString marker =
        QString::asprintf("%s%s", (root + '/').toUtf8().constData(), ".Velsor.cfg");
    // The configuration is read only when the marker file exists. Any config failure other than a
    // refused password falls through to the record folder.
    if (QFileInfo::exists(marker) && reader.openConfig(root) != 0 && passwordRefused(reader))
        return refused(2, failureText(reader, QString()));
    const int count = reader.openRecordFolder(root);
    if (count > 0)
        return loaded(reader, 2, count);

    // A folder that holds the recording files itself.
    const int inFolder = reader.openFolder(root);
    if (inFolder > 0)
        return loaded(reader, 2, inFolder);
    // No index file at all gives the generic text. A damaged index gives its saved detail, which
    // says more than the failed recording attempts would.
    if (!damagedIndex)
        return refused(1, QStringLiteral("no recorder media in this folder"));
    return refused(1, indexDetail.isEmpty() ? QStringLiteral("damaged index file (see the log)")
                                            : indexDetail);
}

// Kind 1 means findMedia left the index open, so scanning starts at once. Any other kind is
// per-recording media, whose configuration is read here without checking for the marker file.
OpenResult openFound(Reader& reader, const FoundMedia& found) {
    if (!found.found)
        return refused(1, QStringLiteral("no recorder media found"));
    if (found.kind == 1)
        return openBanks(reader, found.root); // findMedia already opened the index
    // As in openCardFolder, a configuration failure only stops the open when it is a refused
    // password.
    if (reader.openConfig(found.root) != 0 && passwordRefused(reader))
        return refused(2, failureText(reader, QString()));
    const int count = reader.openRecordFolder(found.root);
    if (count <= 0)
        return refused(2, QStringLiteral("no recordings in the record folder"));
    return loaded(reader, 2, count);
}

// Directories are handled before the extension tests. Those tests look for the text anywhere in
// the path, ignore case, and try the archive test first.
OpenResult openPath(Reader& reader, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return refused(1, QStringLiteral("no such file or folder"));
    if (info.isDir())
        return openCardFolder(reader, info.absoluteFilePath());

    if (path.contains(QLatin1String(".smb"), Qt::CaseInsensitive)) {
        const int count = reader.openBackupFile(path);
        // openBackupFile returns 0 both for an empty archive and for a file that failed its
        // checks. Only a clean open leaves the failure code at None, and that is what tells the
        // two apart.
        if (count < 0 || (count == 0 && reader.lastFailure() != OpenFailure::None))
            return refused(1, failureText(reader, QStringLiteral("not a smart-backup archive")));
        return loaded(reader, 1, count);
    }
    if (path.contains(QLatin1String(".mp4"), Qt::CaseInsensitive) ||
        path.contains(QLatin1String(".mf2"), Qt::CaseInsensitive)) {
        const int count = reader.openRecordingFile(path);
        if (count <= 0)
            return refused(2, QStringLiteral("not a recording of this recorder"));
        return loaded(reader, 2, count);
    }
    return refused(1, QStringLiteral("not recorder media"));
}

} // namespace

// Diagnosis runs only when something was found, because a failed search has no path to examine.
OpenResult openFoundMedia(Reader& reader, const FoundMedia& found) {
    OpenResult result = openFound(reader, found);
    if (!result.ok && found.found)
        result.problem = diagnoseOpenFailure(reader, found.root);
    return result;
}

// Runs straight after the failed open, while the Reader's failure code still belongs to that open.
OpenResult openMediaPath(Reader& reader, const QString& path) {
    OpenResult result = openPath(reader, path);
    if (!result.ok)
        result.problem = diagnoseOpenFailure(reader, path);
    return result;
}

} // namespace korvex
