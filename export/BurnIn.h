// Burns text into the pictures of an exported Matroska file: the pictures are decoded, drawn on
// by FFmpeg's "drawtext" filter (a system font found through fontconfig) and encoded again as
// H.264 with libx264 at the same size; the sound is copied as it is. Runs on the calling thread
// (the export thread).
#pragma once

#include "BurnInText.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace korvex {

// The text shown from `fileMs` (the picture's time in the file) until the next stamp.
struct OverlayStamp {
    int64_t fileMs = 0;
    QString text;
};

enum class BurnInResult {
    Done,
    Stopped,
    InputUnreadable, // the file to burn into cannot be opened or holds no video
    NoDecoder,
    NoEncoder,    // this FFmpeg has no libx264
    FilterFailed, // the text filter cannot be set up (no drawtext, no font)
    PicturesLost, // fewer pictures came out than went in
    EncodeFailed,
    WriteFailed,
};

struct BurnInOutcome {
    BurnInResult result = BurnInResult::Done;
    QString detail;   // the library's own words, when it gave any
    int pictures = 0; // pictures written
    int decoded = 0;  // pictures the source gave
};

// Progress as pictures done of the expected total, asked about every picture; `stop` likewise.
struct BurnInHooks {
    int expectedPictures = 0;
    std::function<void(int done, int expected)> progress;
    std::function<bool()> stop;
};

// Reads `inPath`, writes `outPath` (Matroska, replacing any file there). `stamps` are in time
// order; pictures before the first stamp get the first one's text.
BurnInOutcome burnInFile(const QString& inPath, const QString& outPath,
                         const std::vector<OverlayStamp>& stamps, const BurnInOptions& options,
                         const BurnInHooks& hooks);

// What went wrong, in words for the user.
QString burnInResultText(const BurnInOutcome& outcome);

} // namespace korvex
