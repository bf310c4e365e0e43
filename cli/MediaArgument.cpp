/*
 * Helpers for commands that take a media path. They open the media with a password prompt that can
 * report when it had no way to ask, check an --entry number against the catalogue of the media's
 * kind, and load an entry for playback with a message that names files cut short. Each helper
 * reports its own failure through fail, so callers only pass the result on.
 */
#include "MediaArgument.h"

#include "CommandLine.h"
#include "MediaOpener.h"
#include "TerminalPassword.h"

namespace korvex::cli {

bool openMediaArgument(Reader& reader, const QString& path,
                       const std::optional<QString>& password) {
    // The prompt records in this shared outcome whether it could ask at all; if not, the
    // password-needed message replaces the opener's own error.
    const auto outcome = std::make_shared<PasswordOutcome>();
    reader.setPasswordPrompt(terminalPasswordPrompt(password, outcome));
    const OpenResult result = openMediaPath(reader, path);
    if (!result.ok) {
        fail(QStringLiteral("%1: %2").arg(path, outcome->noWayToAsk ? passwordNeededMessage()
                                                                    : result.message));
        return false;
    }
    return true;
}

std::optional<int> entryArgument(const Reader& reader, const std::optional<QString>& text) {
    if (!text) {
        fail(QStringLiteral("--entry N is required (see the catalogue command)"), 2);
        return std::nullopt;
    }
    bool ok = false;
    const int entry = text->toInt(&ok);
    // Bank media count their bank catalogue, and other media their recording catalogue. With an
    // empty catalogue the message reads "0 to -1".
    const size_t count = reader.mediaKind() == kBankMedia ? reader.bankCatalogue().size()
                                                          : reader.recordingCatalogue().size();
    if (!ok || entry < 0 || size_t(entry) >= count) {
        fail(QStringLiteral("entry %1 does not exist: the catalogue has %2 entries (0 to %3)")
                 .arg(*text)
                 .arg(count)
                 .arg(int(count) - 1));
        return std::nullopt;
    }
    return entry;
}

bool loadEntryForPlayback(Reader& reader, int entry, bool backward) {
    if (reader.mediaKind() == kBankMedia) {
        const BankEntry bank = reader.bankCatalogue().at(size_t(entry));
        // loadBank signals failure with any nonzero result, whereas loadRecording below fails on
        // any result under 1.
        if (reader.loadBank(entry, bank, false, backward, 0) != 0) {
            fail(QStringLiteral("cannot read bank %1 in %2%3")
                     .arg(entry)
                     .arg(bank.filePath,
                          bank.damage == EntryDamage::CutShort
                              ? QStringLiteral(": the bank file is damaged (cut short)")
                              : QString()));
            return false;
        }
        return true;
    }
    const RecordingDescriptor recording = reader.recordingCatalogue().at(size_t(entry));
    if (reader.loadRecording(entry, recording, false, backward, 0) < 1) {
        fail(QStringLiteral("cannot read the media of %1%2")
                 .arg(recording.path,
                      recording.damage == EntryDamage::CutShort
                          ? QStringLiteral(": the file is damaged (cut short), nothing in it "
                                           "can be read")
                          : QString()));
        return false;
    }
    return true;
}

} // namespace korvex::cli
