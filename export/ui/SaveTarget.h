// Checks of the folder and base name a user types for exported videos and stills, before any
// file is written: a name is one file name inside the chosen folder, never a path.
#pragma once

#include <QString>

namespace korvex {

enum class SaveTargetProblem {
    None,
    EmptyName,
    Separator,        // "/" would reach into another folder
    ParentReference,  // ".." would reach out of the folder
    ControlCharacter, // tabs, line breaks and the like make names no one can type
    TooLong,          // the longest file written from it exceeds the file system's limit
    NoFolder,         // the folder is not given or does not exist
    FolderNotWritable,
};

// The longest ending the writers add to the name (such as "-8.mkv" or "-all.jpg") counts
// towards the file system's 255-byte limit.
SaveTargetProblem checkSaveName(const QString& name, int longestEndingBytes);
SaveTargetProblem checkSaveFolder(const QString& folder);
// Folder first, then the name; None when both are usable.
SaveTargetProblem checkSaveTarget(const QString& folder, const QString& name,
                                  int longestEndingBytes);

// The problem in words for the user; empty for None.
QString saveTargetMessage(SaveTargetProblem problem, const QString& folder);

} // namespace korvex
