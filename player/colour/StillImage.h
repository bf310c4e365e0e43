// Still pictures as image files: a picture's planes as a QImage, and writing it as BMP, PNG or
// JPG without leaving a half-written file behind.
#pragma once

#include "YuvToArgb.h"

#include <QImage>
#include <QString>

#include <optional>

namespace korvex {

// 32-bit ARGB, the picture's own size; null without planes.
QImage argbImage(const YuvPlanes& picture, PictureColour colour);

enum class StillFormat { Bmp, Png, Jpg };

// ".bmp", ".png" or ".jpg".
QString stillExtension(StillFormat format);
// The format a file name asks for by its extension (any case; ".jpeg" too), or none.
std::optional<StillFormat> stillFormatOfPath(const QString& path);

enum class StillSave {
    Saved,
    NoPicture,   // nothing to save (the pane never showed a picture)
    Exists,      // the file was there and replacing it was not allowed: left untouched
    WriteFailed, // the folder is missing or not writable, the disk is full, ...
};

struct StillSaveResult {
    StillSave outcome = StillSave::WriteFailed;
    QString reason; // the system's words for a failed write
};

// Writes `image` to `path` in `format`, under a temporary name first so that a failure never
// leaves a partial file with the final name.
StillSaveResult saveStill(const QImage& image, const QString& path, StillFormat format,
                          bool overwrite);

// "Saved <path>", "<path> exists; not replaced", ... for the user.
QString stillSaveMessage(const StillSaveResult& result, const QString& path);

} // namespace korvex
