/*
 * Turns a picture's YUV planes into a QImage through yuv420ToArgb and writes such images to disk.
 * argbImage copies the converted words row by row into a QImage of the picture's size. saveStill
 * writes through QSaveFile, so the destination name only changes once both the encoder and the
 * commit have succeeded. stillSaveMessage turns the outcome into text for the user.
 * stillFormatOfPath and stillExtension map between file suffixes and StillFormat.
 */
#include "StillImage.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>

namespace korvex {

QImage argbImage(const YuvPlanes& picture, PictureColour colour) {
    const std::vector<uint32_t> argb = yuv420ToArgb(picture, colour);
    // An empty conversion (no luma plane, or a size that is not positive) gives a null image,
    // which callers can test with isNull.
    if (argb.empty())
        return QImage();
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    if (image.isNull())
        return image; // no memory for it
    // Copies row by row through scanLine, so the copy follows the image's own stride rather than
    // assuming it equals width * 4 bytes.
    for (int row = 0; row < picture.height; ++row)
        std::memcpy(image.scanLine(row), argb.data() + static_cast<size_t>(row) * picture.width,
                    static_cast<size_t>(picture.width) * sizeof(uint32_t));
    return image;
}

QString stillExtension(StillFormat format) {
    switch (format) {
    case StillFormat::Png:
        return QStringLiteral(".png");
    case StillFormat::Jpg:
        return QStringLiteral(".jpg");
    // Bmp, and any value outside the enum, reaches the return below, so an extension is always
    // returned.
    case StillFormat::Bmp:
        break;
    }
    return QStringLiteral(".bmp");
}

std::optional<StillFormat> stillFormatOfPath(const QString& path) {
    // suffix() is the text after the last dot, so "a.tar.PNG" gives "png" once lowered. A name
    // without a dot gives an empty suffix and so nullopt.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return StillFormat::Bmp;
    if (suffix == QLatin1String("png"))
        return StillFormat::Png;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return StillFormat::Jpg;
    return std::nullopt;
}

StillSaveResult saveStill(const QImage& image, const QString& path, StillFormat format,
                          bool overwrite) {
    if (image.isNull())
        return {StillSave::NoPicture, {}};
    // The existence check comes before opening because committing a QSaveFile replaces an existing
    // file without asking.
    if (!overwrite && QFileInfo::exists(path))
        return {StillSave::Exists, {}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {StillSave::WriteFailed, file.errorString()};
    // The encoder follows the requested format, not the path's suffix: a ".png" path saved as Jpg
    // holds JPEG data.
    const char* name = format == StillFormat::Png   ? "png"
                       : format == StillFormat::Jpg ? "jpg"
                                                    : "bmp";
    QImageWriter writer(&file, name);
    // JPEG and BMP have no alpha: the picture is opaque anyway.
    const QImage opaque =
        format == StillFormat::Png ? image : image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(opaque)) {
        // The file's error is preferred when one is set, since it carries the system's reason;
        // otherwise the encoder's message is used.
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        // Discards the temporary file, so the destination keeps its old content or stays absent.
        file.cancelWriting();
        return {StillSave::WriteFailed, reason};
    }
    // Renames the temporary file onto `path`; this is the only step that changes the final name.
    if (!file.commit())
        return {StillSave::WriteFailed, file.errorString()};
    return {StillSave::Saved, {}};
}

QString stillSaveMessage(const StillSaveResult& result, const QString& path) {
    switch (result.outcome) {
    case StillSave::Saved:
        return QStringLiteral("Saved %1").arg(path);
    case StillSave::NoPicture:
        return QStringLiteral("%1: no picture to save").arg(path);
    case StillSave::Exists:
        return QStringLiteral("%1 already exists; not replaced").arg(path);
    case StillSave::WriteFailed:
        // WriteFailed, and any value outside the enum, falls through to the one message that
        // carries the reason.
        break;
    }
    return QStringLiteral("Could not write %1: %2").arg(path, result.reason);
}

} // namespace korvex
