/*
 * Builds a MediaProblem after an open has failed, from the Reader's last failure code plus what
 * the file system shows: file sizes, names and directory entry counts. diagnoseOpenFailure
 * separates missing paths, folders and files. diagnoseFolder checks in turn for a refused
 * password, an index file, a record subfolder and finally any entries at all. diagnoseFile goes by
 * the extension text in the name and by the recording-name parser. The Reader is only read, so the
 * answer is right only if no other open call ran after the failure.
 */
#include "OpenFailure.h"

#include "Reader.h"
#include "RecordFormat.h"
#include "RecordingName.h"

#include <QDir>
#include <QFileInfo>

namespace korvex {

namespace {

using Kind = MediaProblem::Kind;

// Defaults of -1 mark size and expected size as not part of the problem.
MediaProblem problem(Kind kind, const QString& file = QString(), int64_t size = -1,
                     int64_t expected = -1) {
    MediaProblem p;
    p.kind = kind;
    p.file = file;
    p.size = size;
    p.expectedSize = expected;
    return p;
}

// Counts every entry, hidden and system ones included, but not "." and "..". A folder that cannot
// be listed counts as 0.
int entryCount(const QString& folder) {
    return static_cast<int>(
        QDir(folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .size());
}

// Looks for .dav before .dat, the same order as Reader::openIndex, and accepts only a regular
// file. When neither exists it returns an empty QFileInfo whose exists() is false.
QFileInfo indexFile(const QString& root) {
    for (const char* name : {"index.dav", "index.dat"}) {
        const QFileInfo info(QDir(root).filePath(QLatin1String(name)));
        if (info.isFile())
            return info;
    }
    return {};
}

// The first bank file the index asks for that is on the card under neither extension.
QString firstMissingBankFile(const Reader& reader, const QString& root) {
    // Repeats the file count that scanBanks derives from the index's total size; an overflowing or
    // negative usable size yields no name. Example: if usable were three bank spans, count is 3
    // and the loop checks stems 00 to 03, four files in all, as scanBanks does.
    int64_t usable = 0;
    if (__builtin_sub_overflow(static_cast<int64_t>(reader.totalMediaSize()), kMediaSizeReserve,
                               &usable) ||
        usable < 0)
        return {};
    const int64_t count = std::min<int64_t>(usable / kBankFileSpan, kMaxBankFiles);
    const QDir dir(root);
    for (int64_t i = 0; i <= count; ++i) {
        // Two-digit stems, so 5 becomes "05". The name is reported as .dav whichever extension the
        // card uses.
        const QString stem = QString::asprintf("%02lld", static_cast<long long>(i));
        if (!QFileInfo::exists(dir.filePath(stem + ".dav")) &&
            !QFileInfo::exists(dir.filePath(stem + ".dat")))
            return stem + ".dav";
    }
    return {};
}

MediaProblem diagnoseFolder(const Reader& reader, const QString& root) {
    if (reader.lastFailure() == OpenFailure::PasswordRefused)
        return problem(Kind::PasswordRefused);
    const QFileInfo index = indexFile(root);
    if (index.exists()) {
        // Size is tested before the failure code, so a short index is reported as short even
        // though openIndex only marked it Damaged.
        if (index.size() < kIndexMinimumFileSize)
            return problem(Kind::IndexTooShort, index.fileName(), index.size(),
                           kIndexMinimumFileSize);
        // Only scanBanks sets MissingBankFile, and it runs after the index has opened.
        if (reader.lastFailure() == OpenFailure::MissingBankFile)
            return problem(Kind::MissingBankFile, firstMissingBankFile(reader, root));
        if (reader.lastFailure() == OpenFailure::Damaged)
            return problem(Kind::IndexDamaged, index.fileName(), index.size());
        // The index opened and every bank file is there: none of its banks is in use.
        MediaProblem none = problem(Kind::NoRecordings, index.fileName());
        none.fileCount = entryCount(root);
        return none;
    }
    // No index here: a record subfolder means per-recording media that yielded no recordings, and
    // its own entries are counted.
    const QString records = QDir(root).filePath(QStringLiteral("record"));
    if (QFileInfo(records).isDir()) {
        MediaProblem none = problem(Kind::NoRecordings, QStringLiteral("record"));
        none.fileCount = entryCount(records);
        return none;
    }
    const int count = entryCount(root);
    if (count == 0)
        return problem(Kind::EmptyFolder);
    MediaProblem other = problem(Kind::NotMedia);
    other.fileCount = count;
    return other;
}

// Uses the same extension texts as openPath, but looks only at the lowercased file name.
MediaProblem diagnoseFile(const Reader& reader, const QFileInfo& info) {
    const QString name = info.fileName();
    const QString lower = name.toLower();
    const bool archive = lower.contains(QLatin1String(".smb"));
    const bool recording =
        lower.contains(QLatin1String(".mp4")) || lower.contains(QLatin1String(".mf2"));
    if (!archive && !recording)
        return problem(Kind::NotMedia, name, info.size());
    if (reader.lastFailure() == OpenFailure::PasswordRefused)
        return problem(Kind::PasswordRefused, name);
    if (archive) {
        // Past its header check the archive only fails by being shorter than it says.
        if (reader.lastFailure() == OpenFailure::NotMedia)
            return problem(Kind::NotArchive, name, info.size());
        return problem(Kind::ArchiveDamaged, name, info.size());
    }
    // The recording name is taken from "REC_" on, as in Reader::openRecordingFile. A name that
    // parses shifts the blame to the file's content.
    const int rec = name.indexOf(QLatin1String("REC_"));
    if (rec < 0 || !parseRecordingName(name.mid(rec)))
        return problem(Kind::NotRecordingName, name);
    return problem(Kind::RecordingDamaged, name, info.size());
}

} // namespace

// An empty path is reported as missing without touching the file system.
MediaProblem diagnoseOpenFailure(const Reader& reader, const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return problem(Kind::Missing, path);
    if (info.isDir())
        return diagnoseFolder(reader, info.absoluteFilePath());
    return diagnoseFile(reader, info);
}

} // namespace korvex
