/*
 * Implements the still command: saves one decoded picture of a catalogue entry as an image file.
 * All options are checked before the media is opened. The walk then visits the chosen channel's
 * pictures, counting them until the one at index --frame. That picture's packed planar YUV data
 * becomes an image using the colour settings in its header, and it is saved in the format the
 * output suffix names; the saved path is printed on stdout.
 */
#include "StillCommand.h"

#include "CommandLine.h"
#include "DecodedPicture.h"
#include "EntryPictures.h"
#include "MediaArgument.h"
#include "PictureColour.h"
#include "StillImage.h"

#include <QTextStream>

namespace korvex::cli {

namespace {

// A whole number of at least 0 given with `name`.
std::optional<int> countOption(const Arguments& a, const QString& name, QString* error) {
    // A missing option gives the shared message naming all four required options, not just this
    // one.
    const std::optional<QString> text = a.value(name);
    if (!text) {
        *error = QStringLiteral("still needs --entry, --channel, --frame and --out");
        return std::nullopt;
    }
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < 0) {
        *error = QStringLiteral("%1 wants a whole number from 0, not \"%2\"").arg(name, *text);
        return std::nullopt;
    }
    return value;
}

// The picture as the viewer's surface would show it; the decoder packs odd sizes with their
// chroma rounded up.
QImage pictureImage(const EntryPicture& p) {
    // Chroma planes are half size rounded up: a 641x481 picture has 321x241 chroma samples.
    const int chromaWidth = (p.width + 1) / 2;
    const int chromaHeight = (p.height + 1) / 2;
    // Refuses empty sizes and buffers shorter than packedPictureBytes gives for these dimensions;
    // the result is then a null image.
    if (p.width <= 0 || p.height <= 0 ||
        int64_t(p.picture.size()) < int64_t(player::packedPictureBytes(p.width, p.height)))
        return QImage();
    const uint8_t* y = p.picture.data();
    // Planes lie back to back: the full-size Y plane, then U, then V.
    const uint8_t* u = y + size_t(p.width) * p.height;
    const uint8_t* v = u + size_t(chromaWidth) * chromaHeight;
    const YuvPlanes planes{y, u, v, p.width, p.height, chromaWidth, chromaHeight};
    return argbImage(planes, pictureColourOf(p.header));
}

} // namespace

int runStill(const QStringList& args) {
    const Arguments a(args, {"--entry", "--channel", "--frame", "--out", "--password"},
                      {"--overwrite"});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("still takes one PATH"), 2);
    QString error;
    const std::optional<int> channel = countOption(a, "--channel", &error);
    // --frame is read only when --channel was fine, so error holds the first problem found.
    const std::optional<int> frame =
        error.isEmpty() ? countOption(a, "--frame", &error) : std::nullopt;
    const std::optional<QString> out = a.value("--out");
    if (!error.isEmpty())
        return fail(error, 2);
    if (!out || out->isEmpty() || !a.value("--entry"))
        return fail(QStringLiteral("still needs --entry, --channel, --frame and --out"), 2);
    const std::optional<StillFormat> format = stillFormatOfPath(*out);
    if (!format)
        return fail(QStringLiteral("--out must end in .png, .jpg or .bmp: %1").arg(*out), 2);

    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const std::optional<int> entry = entryArgument(reader, a.value("--entry"));
    if (!entry)
        return 1;

    PictureWalk walk;
    walk.entry = *entry;
    // channel and frame both hold values here, since an empty one left error set and returned
    // above.
    walk.onlyChannel = *channel;
    walk.keepPictures = true;
    int seen = 0;
    std::optional<EntryPicture> chosen;
    const std::optional<QString> failure =
        walkEntryPictures(reader, walk, [&](const EntryPicture& p) {
            // Skips the first *frame pictures and stops the walk at the next one; with --frame 2
            // the third picture is kept. When the walk runs out instead, seen is the number of
            // pictures visited.
            if (seen++ < *frame)
                return true;
            chosen = p;
            return false;
        });
    if (failure)
        return fail(*failure);
    if (!chosen)
        return fail(QStringLiteral("entry %1 channel %2 has %3 frames; frame %4 is past the end")
                        .arg(*entry)
                        .arg(*channel)
                        .arg(seen)
                        .arg(*frame));
    // A chosen picture of size 0 is reported as a damaged frame, apart from a picture that
    // converts to a null image below.
    if (chosen->size == 0)
        return fail(QStringLiteral("frame %1 of entry %2 channel %3 gave no picture (damaged)")
                        .arg(*frame)
                        .arg(*entry)
                        .arg(*channel));
    const QImage image = pictureImage(*chosen);
    if (image.isNull())
        return fail(QStringLiteral("frame %1 has no usable picture").arg(*frame));
    const StillSaveResult saved = saveStill(image, *out, *format, a.has("--overwrite"));
    if (saved.outcome == StillSave::Exists)
        return fail(QStringLiteral("%1 exists (use --overwrite)").arg(*out));
    if (saved.outcome != StillSave::Saved)
        return fail(stillSaveMessage(saved, *out));
    QTextStream(stdout) << *out << '\n';
    return 0;
}

} // namespace korvex::cli
