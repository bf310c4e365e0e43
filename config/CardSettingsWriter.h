// Writing edited recorder settings back to the card: the settings block of bank media in
// its index file, the device configuration of per-recording media in "Config/DudadIda.cfg".
// Both leave the card's files as they were when nothing changed or the write fails.
#pragma once

#include <QString>

#include <cstdint>

namespace korvex::config {

enum class CardWriteOutcome {
    Written,
    Unchanged,      // the edited block equals the card's: nothing written
    NoSettingsFile, // the media hold no index / configuration file to write into
    ChangedOnCard,  // the card's settings differ from those the edit started from
    CannotOpen,     // the file cannot be opened for writing (read-only card, permissions)
    WriteFailed,    // the write itself failed (card full, file-size limit, removed card)
};

struct CardWriteResult {
    CardWriteOutcome outcome = CardWriteOutcome::Unchanged;
    QString path;   // the file concerned
    QString reason; // the system's words for a failure
    bool ok() const {
        return outcome == CardWriteOutcome::Written || outcome == CardWriteOutcome::Unchanged;
    }
};

// The outcome in words for the user ("Cannot write the settings to /media/card/index.dav:
// File too large. The card keeps its previous settings.").
QString cardWriteMessage(const CardWriteResult& result);

// "index.dav" or "index.dat" in `root`, the one the recording store opens; empty when there
// is none.
QString indexFileOf(const QString& root);

// Reads the 431-byte settings block of the index file into `block`; false (logged) when the
// file is missing or too short.
bool readBankSettings(const QString& indexPath, uint8_t* block);

// Writes the bytes in which `edited` differs from `original` (one write from the first to
// the last differing byte) at their place in the index file, after checking that the file
// still holds `original`; flushed to the card before it returns.
CardWriteResult writeBankSettingsChanges(const QString& indexPath, const uint8_t* original,
                                         const uint8_t* edited);

// When `edited` differs from `original`: replaces the media's configuration file by one in
// which only the changed bytes differ, with a new digest (temporary file renamed into place,
// so a failure leaves the old file), after checking that the file still holds `original`;
// then writes the ".mod" marker that tells the recorder its configuration changed.
CardWriteResult writeCardDeviceConfig(const QString& configPath, const uint8_t* original,
                                      const uint8_t* edited);

} // namespace korvex::config
