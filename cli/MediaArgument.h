// Opening the media a command names, and loading one of its catalogue entries for playback.
#pragma once

#include "Reader.h"

#include <QString>

#include <optional>

namespace korvex::cli {

// Catalogues PATH (a card folder, a recording file, a smart-backup archive) into `reader`,
// answering a password question with `password` or the terminal. On failure prints the reason
// and returns false.
bool openMediaArgument(Reader& reader, const QString& path, const std::optional<QString>& password);

// Loads catalogue entry `entry` (bank or recording) for playback, backward order when asked.
// On failure prints the reason and returns false.
bool loadEntryForPlayback(Reader& reader, int entry, bool backward);

// The catalogue entry number given with --entry; prints the reason when it is not one.
std::optional<int> entryArgument(const Reader& reader, const std::optional<QString>& text);

} // namespace korvex::cli
