// The words for what the store found on media it could not open, as the window shows them.
#pragma once

#include "OpenFailure.h"

#include <QString>

namespace korvex {

struct MediaProblemWords {
    QString headline; // "Cannot open <path>"
    QString detail;   // what was found and why it cannot be read
};

MediaProblemWords mediaProblemWords(const MediaProblem& problem, const QString& path);

// Shown when the window found no card on its own at start-up.
MediaProblemWords noCardFoundWords();

} // namespace korvex
