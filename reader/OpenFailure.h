// What the store found on media it could not open, as facts for the caller to put into words:
// which file is at fault and what about it (its size against the least a recorder writes, a
// bank file that is missing, a recording whose trailer is gone, a folder with nothing of a
// recorder in it). The store's failure code says why opening stopped; this adds what a user
// needs to see that the reason is real.
#pragma once

#include <QString>

#include <cstdint>

namespace korvex {

class Reader;

struct MediaProblem {
    enum class Kind {
        None,
        Missing,          // nothing at the path
        EmptyFolder,      // a folder without a single entry
        NotMedia,         // a folder or file with nothing of a recorder in it
        IndexTooShort,    // `file` is `size` bytes, an index is at least `expectedSize`
        IndexDamaged,     // `file` is long enough but what it describes cannot be
        MissingBankFile,  // `file` is named by the index but not on the card
        NoRecordings,     // a record folder whose `fileCount` entries hold no recording
        RecordingDamaged, // `file` (`size` bytes) is named like a recording, its trailer is gone
        NotRecordingName, // `file` is not named the way the recorder names recordings
        ArchiveDamaged,   // `file` (`size` bytes) starts like an archive but is cut short
        NotArchive,       // `file` does not start like a smart-backup archive
        PasswordRefused,  // the password given did not match
    };
    Kind kind = Kind::None;
    QString file;      // file name only, as the user sees it in the folder
    int64_t size = -1; // bytes of `file` when its size is the problem
    int64_t expectedSize = -1;
    int fileCount = 0; // entries of the folder that was looked at
};

// Looks at `path` after the store failed to open it (`reader.lastFailure()` says how) and
// names what is wrong. Reads only sizes and directory entries.
MediaProblem diagnoseOpenFailure(const Reader& reader, const QString& path);

} // namespace korvex
