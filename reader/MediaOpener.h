// Opening media the way a user hands them over: a card found on its own, a folder picked with
// Open, a dropped recording file, a dropped smart-backup archive or a dropped folder.
#pragma once

#include "MediaLocator.h"
#include "OpenFailure.h"

#include <QString>

namespace korvex {

class Reader;

struct OpenResult {
    bool ok = false;
    int kind = 1;         // media kind that was loaded
    int count = 0;        // catalogue entries
    QString message;      // why nothing was opened
    MediaProblem problem; // what was found, when nothing was opened
};

// Catalogues media found by findMedia.
OpenResult openFoundMedia(Reader& reader, const FoundMedia& found);

// Classifies `path` (archive, recording file, card folder, folder of recordings) and
// catalogues it. A refused password stops there: nothing else is tried.
OpenResult openMediaPath(Reader& reader, const QString& path);

} // namespace korvex
