// Names of the files an export writes: one Matroska file and one SAMI caption file per channel,
// all beside each other under one base path ("<folder>/<name>-<channel>.mkv").
#pragma once

#include <QString>

namespace korvex {

// The base path of an export from the folder and the file name the user chose. The folder's
// trailing separators are dropped; an empty folder means the working directory.
QString exportBasePath(const QString& folder, const QString& name);

// "<base>-<channel>": what the muxer is given (it appends ".mkv") and what ".smi" is added to.
QString channelBaseName(const QString& basePath, int channel);
QString channelVideoPath(const QString& basePath, int channel);    // "<base>-<channel>.mkv"
QString channelSubtitlePath(const QString& basePath, int channel); // "<base>-<channel>.smi"

} // namespace korvex
