/*
 * Carries out the frames command. It reads the options, opens the media and the chosen entry, and
 * walks that entry's decoded pictures through walkEntryPictures, printing one text line or one
 * JSON object per frame. The first visited frame writes the header or the opening bracket, so an
 * entry that fails to load prints nothing before its error. The exit code separates success (0),
 * usage errors (2), media and entry failures, and an entry without any frame
 * (kExitNothingToDecode). Frames without a picture are only reported as a notice.
 */
#include "FramesCommand.h"

#include "CommandLine.h"
#include "EntryPictures.h"
#include "MediaArgument.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace korvex::cli {

namespace {

// The entry opened but holds no video frame a decoder could start from: not a success a
// script should take for pictures.
constexpr int kExitNothingToDecode = 4;

// A whole number in [minimum, INT_MAX] given with `name`, or the reason it is not one.
std::optional<int> numberOption(const Arguments& a, const QString& name, int minimum,
                                QString* error) {
    // An absent option yields nullopt and leaves error untouched, so the caller tells absence from
    // a wrong value by whether error is empty.
    const std::optional<QString> text = a.value(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < minimum) {
        *error = QStringLiteral("%1 wants a whole number from %2, not \"%3\"")
                     .arg(name)
                     .arg(minimum)
                     .arg(*text);
        return std::nullopt;
    }
    return value;
}

// size, width, height and md5 are written even for a frame without a picture, which then has size
// 0 and an empty md5 string.
QJsonObject pictureObject(const EntryPicture& p) {
    return QJsonObject{
        {"channel", int(p.header.channel)},
        {"sec", qint64(p.header.sec)},
        {"usec", qint64(p.header.usec)},
        {"frameIndex", int(p.header.frameIndex)},
        {"size", p.size},
        {"width", p.width},
        {"height", p.height},
        {"md5", QString::fromLatin1(p.md5.toHex())},
    };
}

QString pictureLine(const EntryPicture& p) {
    const QString time = QDateTime::fromSecsSinceEpoch(p.header.sec, Qt::LocalTime)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A frame without a picture shows "-" and "(no picture)" instead of its dimensions and hash.
    const QString picture =
        p.size > 0 ? QStringLiteral("%1x%2").arg(p.width).arg(p.height) : QStringLiteral("-");
    const QString md5 =
        p.size > 0 ? QString::fromLatin1(p.md5.toHex()) : QStringLiteral("(no picture)");
    // The field widths match the header written in runFrames; a negative width left-aligns, and
    // usec is zero-padded, so 5000 prints as 005000.
    return QString("%1  %2  %3  %4  %5  %6  %7  %8\n")
        .arg(int(p.header.channel), 2)
        .arg(qint64(p.header.sec), 10)
        .arg(qint64(p.header.usec), 6, 10, QLatin1Char('0'))
        .arg(time, -19)
        .arg(int(p.header.frameIndex), 5)
        .arg(p.size, 8)
        .arg(picture, -9)
        .arg(md5);
}

} // namespace

int runFrames(const QStringList& args) {
    const Arguments a(args, {"--entry", "--channel", "--limit", "--password"},
                      {"--backward", "--json"});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("frames takes one PATH"), 2);
    QString error;
    const std::optional<int> channel = numberOption(a, "--channel", 0, &error);
    // Both options are parsed before the check, so when both are wrong only the --limit message is
    // shown.
    const std::optional<int> limit = numberOption(a, "--limit", 1, &error);
    if (!error.isEmpty())
        return fail(error, 2);

    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const std::optional<int> entry = entryArgument(reader, a.value("--entry"));
    // entryArgument has already printed its reason. A missing --entry is a usage error (2), while
    // a number outside the catalogue exits 1.
    if (!entry)
        return a.value("--entry") ? 1 : 2;
    const bool backward = a.has("--backward");

    const bool json = a.has("--json");
    QTextStream out(stdout);
    // Nothing is printed before the entry has loaded and its decoders opened.
    const auto begin = [&] {
        if (json)
            out << "[";
        else
            out << QString("%1  %2  %3  %4  %5  %6  %7  %8\n")
                       .arg("Ch", 2)
                       .arg("Seconds", 10)
                       .arg("Usec", 6)
                       .arg("Time", -19)
                       .arg("Frame", 5)
                       .arg("Size", 8)
                       .arg("Picture", -9)
                       .arg("MD5");
    };
    int shown = 0;
    int withoutPicture = 0;
    PictureWalk walk;
    walk.entry = *entry;
    walk.backward = backward;
    walk.onlyChannel = channel.value_or(-1);
    const std::optional<QString> failure =
        walkEntryPictures(reader, walk, [&](const EntryPicture& p) {
            // Writing the header from inside the first visit keeps stdout empty when loading or
            // opening a decoder fails.
            if (shown == 0)
                begin();
            if (json)
                out << (shown == 0 ? "\n" : ",\n")
                    << QJsonDocument(pictureObject(p)).toJson(QJsonDocument::Compact);
            else
                out << pictureLine(p);
            ++shown;
            if (p.size == 0)
                ++withoutPicture;
            // Returning false ends the walk. With --limit 3 the third frame makes shown 3, which
            // is not below 3, so no fourth frame is visited.
            return !limit || shown < *limit;
        });
    if (failure)
        return fail(*failure);
    // An empty walk still gets its header, or "[]" in JSON, before the error for the empty entry.
    if (shown == 0)
        begin();
    if (json)
        out << (shown == 0 ? "]\n" : "\n]\n");
    out.flush();
    if (shown == 0)
        return fail(QStringLiteral("entry %1 has no video frame to decode").arg(*entry),
                    kExitNothingToDecode);
    if (withoutPicture > 0)
        fail(QStringLiteral("%1 of %2 frames gave no picture").arg(withoutPicture).arg(shown), 0);
    return 0;
}

} // namespace korvex::cli
