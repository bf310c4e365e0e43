/*
 * Validates a typed folder and file base name before anything is saved, and words each problem for
 * the user. checkSaveTarget checks the folder first and only then the name, so one problem is
 * reported at a time. checkSaveName tests its rules in a fixed order and returns the first that
 * fails.
 */
#include "SaveTarget.h"

#include <QFileInfo>

namespace korvex {

namespace {

constexpr int kNameMaxBytes = 255; // NAME_MAX of the usual Linux file systems

// Format characters such as zero-width marks, and the Unicode line and paragraph separators, count
// as control characters too.
bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

SaveTargetProblem checkSaveName(const QString& name, int longestEndingBytes) {
    // A name of only spaces counts as empty, while a name with text keeps its leading and trailing
    // spaces.
    if (name.trimmed().isEmpty())
        return SaveTargetProblem::EmptyName;
    if (name.contains(QLatin1Char('/')))
        return SaveTargetProblem::Separator;
    // Any "..", even inside a name such as "a..b", is refused, not only a whole ".." part.
    if (name.contains(QLatin1String("..")))
        return SaveTargetProblem::ParentReference;
    for (const QChar c : name)
        if (isControl(c))
            return SaveTargetProblem::ControlCharacter;
    // Length is counted in UTF-8 bytes, not characters; e.g. a 240-byte name with a 16-byte ending
    // makes 256 and is too long, while a 15-byte ending fits exactly.
    if (name.toUtf8().size() + longestEndingBytes > kNameMaxBytes)
        return SaveTargetProblem::TooLong;
    return SaveTargetProblem::None;
}

SaveTargetProblem checkSaveFolder(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return SaveTargetProblem::NoFolder;
    const QFileInfo info(folder);
    // A path that exists but is not a directory is reported as no folder.
    if (!info.exists() || !info.isDir())
        return SaveTargetProblem::NoFolder;
    if (!info.isWritable())
        return SaveTargetProblem::FolderNotWritable;
    return SaveTargetProblem::None;
}

SaveTargetProblem checkSaveTarget(const QString& folder, const QString& name,
                                  int longestEndingBytes) {
    const SaveTargetProblem folderProblem = checkSaveFolder(folder);
    if (folderProblem != SaveTargetProblem::None)
        return folderProblem;
    return checkSaveName(name, longestEndingBytes);
}

QString saveTargetMessage(SaveTargetProblem problem, const QString& folder) {
    switch (problem) {
    case SaveTargetProblem::None:
        return {};
    case SaveTargetProblem::EmptyName:
        return QStringLiteral("Enter a file name.");
    case SaveTargetProblem::Separator:
        return QStringLiteral("The file name cannot contain \"/\". Choose the folder with "
                              "\"...\" and enter only a name.");
    case SaveTargetProblem::ParentReference:
        return QStringLiteral("The file name cannot contain \"..\".");
    case SaveTargetProblem::ControlCharacter:
        return QStringLiteral("The file name contains a control character (such as a tab or a "
                              "line break). Remove it.");
    case SaveTargetProblem::TooLong:
        return QStringLiteral("The file name is too long for the file system. Shorten it.");
    case SaveTargetProblem::NoFolder:
        // NoFolder covers both an empty field and a missing folder; the message tells them apart
        // with the same trimmed test that checkSaveFolder uses.
        return folder.trimmed().isEmpty()
                   ? QStringLiteral("Choose a folder to save to.")
                   : QStringLiteral("The folder \"%1\" does not exist. Choose another with "
                                    "\"...\".")
                         .arg(folder);
    case SaveTargetProblem::FolderNotWritable:
        return QStringLiteral("The folder \"%1\" cannot be written to. Choose another with "
                              "\"...\".")
            .arg(folder);
    }
    return {};
}

} // namespace korvex
