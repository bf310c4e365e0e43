// File names of per-recording media: "REC_0000012_20261212-153000_NDPP-------.mp4".
#pragma once

#include "CatalogueTypes.h"

#include <QString>

#include <optional>

namespace korvex {

constexpr int kFlagLetterCount = 11;

// Decodes the name fields (sequence, start, flag letters, MF2 flag) into a descriptor whose
// path and trailer are left for the caller. Empty when the name does not follow the grammar.
std::optional<RecordingDescriptor> parseRecordingName(const QString& fileName);

// The flag letters as they stand in the name (one or eleven characters).
QString recordingFlagLetters(const QString& fileName);

} // namespace korvex
