// What a smart backup is asked to do and what it did: an archive of chosen banks (bank media)
// or copies of chosen recording files (per-recording media). The dialog and the command-line
// tool fill a request, run it on a worker thread and turn the result into words.
#pragma once

#include "CatalogueTypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvex {

// The most entries one backup takes.
constexpr int kSmartBackupMaxEntries = 50;

// How a backup reports and is stopped. Both are used on the thread that runs the backup.
struct BackupControl {
    // Bytes done of the total (copying, then checking what was written); may be called often.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Set from any thread; the backup looks at it between blocks of at most 1 MiB.
    const std::atomic<bool>* stop = nullptr;

    bool stopRequested() const { return stop && stop->load(std::memory_order_relaxed); }
    void report(uint64_t done, uint64_t total) const {
        if (progress)
            progress(done, total);
    }
};

struct BackupResult {
    enum class Outcome {
        Done,             // every chosen entry is in place and checked against its source
        NothingChosen,    // no entry was chosen: nothing written
        TooManyEntries,   // more than kSmartBackupMaxEntries: nothing written
        TargetExists,     // the archive (or a copy) exists: nothing replaced, nothing written
        FolderMissing,    // the target folder does not exist: nothing created
        SameFile,         // a copy would land on its own source: nothing written
        PasswordUnfit,    // the password cannot be stored in the archive (detail says why)
        MixedBankSizes,   // the chosen banks are not of one bank size (not from one card)
        SourceUnreadable, // a source bank or recording could not be read (detail says why)
        SourceChanged,    // a source bank no longer holds the bank that was chosen
        WriteFailed,      // writing failed (detail says why, e.g. a full disk): nothing kept
        CheckFailed,      // what was written does not read back as the source: nothing kept
        Stopped,          // stopped by the user: nothing kept
    };
    Outcome outcome = Outcome::NothingChosen;
    QString detail;      // the file concerned and the system's reason, in words
    QStringList written; // the archive, or the copies, in place (Done only)
};

// One sentence for the user: what happened, with the detail.
QString backupResultText(const BackupResult& result);

} // namespace korvex
