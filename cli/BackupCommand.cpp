/*
 * Runs the backup subcommand. It checks the arguments, opens the media given as PATH, and turns
 * --entries into indexes into the catalogue. Bank media then have the chosen banks written into
 * one .smb archive, which may carry a password. Per-recording media have the chosen recording
 * files copied into a folder. Both branches run inside runWithProgress, which shares a stop flag
 * with the writer or copier, and each path in the result is printed on stdout.
 */
#include "BackupCommand.h"

#include "CommandLine.h"
#include "EntryList.h"
#include "MediaArgument.h"
#include "ProgressBar.h"
#include "SmartBackupCopier.h"
#include "SmartBackupWriter.h"
#include "StopSignals.h"

#include <QFileInfo>
#include <QTextStream>

namespace korvex::cli {

namespace {

// Runs the backup with a progress bar; a stop signal cancels it, and once what it wrote is
// removed the tool dies of the signal.
template <typename Run> BackupResult runWithProgress(Run run) {
    ProgressBar bar;
    std::atomic<bool> stop{false};
    BackupControl control;
    control.stop = &stop;
    // Pending signals are checked only here, so a stop is noticed only when the backup next
    // reports progress. A total of 0 shows 100%; done 3 of total 4 shows 75.
    control.progress = [&bar, &stop](uint64_t done, uint64_t total) {
        if (pendingStopSignal() != 0)
            stop = true;
        bar.show(total == 0 ? 100 : int(done * 100 / total));
    };
    // While deferred, a stop signal is left pending instead of ending the process mid-write. The
    // writer sees it through the stop flag and cleans up first.
    deferStopSignals(true);
    const BackupResult result = run(control);
    bar.finish();
    // The bar is finished before the process dies of the signal, so the terminal line is complete.
    // Stop signals are deferred again only when no signal arrived.
    if (const int signal = pendingStopSignal())
        dieOfStopSignal(signal);
    deferStopSignals(false);
    return result;
}

} // namespace

int runBackup(const QStringList& args) {
    // --card-password is used only to open the media; --password is used only for the bank
    // archive.
    const Arguments a(args, {"--entries", "--out", "--password", "--card-password"}, {});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("backup takes one PATH"), 2);
    const std::optional<QString> list = a.value("--entries");
    const std::optional<QString> out = a.value("--out");
    if (!list || !out || out->isEmpty())
        return fail(QStringLiteral("backup needs --entries LIST and --out FILE.smb or FOLDER"), 2);

    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--card-password")))
        return 1;
    const bool bankMedia = reader.mediaKind() == kBankMedia;
    // The catalogue size bounds the entry list: with 5 entries, only indexes 0 to 4 are accepted.
    const int count =
        bankMedia ? int(reader.bankCatalogue().size()) : int(reader.recordingCatalogue().size());
    QString error;
    const std::optional<std::vector<int>> entries = parseEntryList(*list, count, &error);
    if (!entries)
        return fail(error, 2);

    BackupResult result;
    if (bankMedia) {
        // The file-name check is not enough on its own: an existing folder named "x.smb" is also
        // refused.
        if (!out->endsWith(QLatin1String(".smb"), Qt::CaseInsensitive) || QFileInfo(*out).isDir())
            return fail(QStringLiteral("bank media are backed up into one archive: --out must name "
                                       "a new .smb file, not %1")
                            .arg(*out),
                        2);
        ArchiveRequest request;
        request.target = *out;
        request.password = a.value("--password").value_or(QString());
        // A missing --password gives an empty password, but an empty one given explicitly is
        // refused.
        if (a.value("--password") && request.password.isEmpty())
            return fail(QStringLiteral("--password must not be empty"), 2);
        for (const int e : *entries)
            request.banks.push_back(reader.bankCatalogue().at(size_t(e)));
        result = runWithProgress(
            [&request](const BackupControl& c) { return writeSmartBackupArchive(request, c); });
    } else {
        if (a.value("--password"))
            return fail(QStringLiteral("copies of recording files carry no password; leave out "
                                       "--password"),
                        2);
        CopyRequest request;
        request.folder = *out;
        for (const int e : *entries)
            request.files.append(reader.recordingCatalogue().at(size_t(e)).path);
        result = runWithProgress(
            [&request](const BackupControl& c) { return copyRecordingFiles(request, c); });
    }
    // Any outcome other than Done exits with code 1, and nothing is printed on stdout.
    if (result.outcome != BackupResult::Outcome::Done)
        return fail(backupResultText(result));
    QTextStream stdoutStream(stdout);
    for (const QString& path : result.written)
        stdoutStream << path << '\n';
    return 0;
}

} // namespace korvex::cli
