/*
 * Runs the catalogue subcommand. A terminal password prompt is installed on the reader before
 * opening. The media come from PATH, or from a search of the mounted volumes when PATH is absent.
 * The catalogue is printed as indented JSON or as a fixed-width table. Both printers go through
 * makeEventItems for bank media and makeVelsorEventItems for per-recording media, so both formats
 * list the same entries in the same order. Each entry shows its index, block, start, event label
 * and damage.
 */
#include "CatalogueCommand.h"

#include "CommandLine.h"
#include "EventItems.h"
#include "MediaOpener.h"
#include "Reader.h"
#include "RecordingName.h"
#include "TerminalPassword.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace korvex::cli {

namespace {

// This local-time format has no zone. The JSON "start" uses it, while startEpoch and endEpoch give
// the raw seconds.
const char* kLocalTimeFormat = "yyyy-MM-ddTHH:mm:ss";

// The JSON word for an entry's damage.
QString damageKey(EntryDamage damage) {
    // EntryDamage::None, and any value not listed in the switch, leaves the switch and maps to
    // "none".
    switch (damage) {
    case EntryDamage::CutShort:
        return QStringLiteral("cutShort");
    case EntryDamage::ImpossibleTimes:
        return QStringLiteral("impossibleTimes");
    case EntryDamage::None:
        break;
    }
    return QStringLiteral("none");
}

// The table's mark for a damaged entry.
QString damageMark(EntryDamage damage) {
    switch (damage) {
    case EntryDamage::CutShort:
        return QStringLiteral("  [damaged: cut short, only part can be read]");
    case EntryDamage::ImpossibleTimes:
        return QStringLiteral("  [damaged: impossible times (ends before it starts, or dated "
                              "before 1971)]");
    case EntryDamage::None:
        break;
    }
    return QString();
}

// Gives one [width, height] pair per channel, for example [[1920,1080],[1920,1088]]. It is empty
// when channelCount is 0.
QJsonArray channelSizes(const Reader& reader) {
    QJsonArray sizes;
    for (int c = 0; c < reader.channelCount(); ++c)
        sizes.append(QJsonArray{static_cast<qint64>(reader.pictureWidth(c)),
                                static_cast<qint64>(reader.pictureHeight(c))});
    return sizes;
}

QJsonObject bankEntryJson(const EventItem& item) {
    const BankEntry& e = item.entry;
    return QJsonObject{
        {"index", static_cast<qint64>(item.index)},
        {"block", static_cast<qint64>(item.block)},
        {"start", item.start.toString(kLocalTimeFormat)},
        {"startEpoch", static_cast<qint64>(e.startTime)},
        {"endEpoch", static_cast<qint64>(e.endTime)},
        {"eventCode", static_cast<qint64>(item.eventCode)},
        {"label", eventLabel(item.eventCode)},
        {"path", e.filePath},
        {"bankSerial", static_cast<qint64>(e.bankSerial)},
        {"slot", static_cast<qint64>(e.slotNumber)},
        {"channelInfo", static_cast<qint64>(e.channelInfo)},
        {"eventFlag", static_cast<qint64>(e.eventFlag)},
        {"dataLength", static_cast<qint64>(e.dataLength)},
        {"bankSize", static_cast<qint64>(e.bankSize)},
        {"fileOffset", static_cast<qint64>(e.fileOffset)},
        {"damage", damageKey(e.damage)},
    };
}

// "flags" is derived from the file name, not from the descriptor, and "mf2" is reduced to a
// boolean.
QJsonObject recordingJson(const VelsorEventItem& item) {
    const RecordingDescriptor& d = item.descriptor;
    return QJsonObject{
        {"index", static_cast<qint64>(item.index)},
        {"block", static_cast<qint64>(item.block)},
        {"start", item.start.toString(kLocalTimeFormat)},
        {"startEpoch", static_cast<qint64>(d.startEpoch())},
        {"endEpoch", static_cast<qint64>(d.endEpoch())},
        {"eventCode", static_cast<qint64>(item.eventCode)},
        {"label", eventLabel(item.eventCode, &d)},
        {"path", d.path},
        {"sequence", static_cast<qint64>(d.sequence)},
        {"mf2", d.mf2 != 0},
        {"flags", recordingFlagLetters(QFileInfo(d.path).fileName())},
        {"durationSec", static_cast<qint64>(d.trailer.durationSec)},
        {"trailerChannels", static_cast<qint64>(d.trailer.channelCount)},
        {"damage", damageKey(d.damage)},
    };
}

void printJson(const Reader& reader, int kind) {
    QJsonArray entries;
    if (kind == kBankMedia) {
        for (const EventItem& item : makeEventItems(reader.bankCatalogue()))
            entries.append(bankEntryJson(item));
    } else {
        for (const VelsorEventItem& item : makeVelsorEventItems(reader.recordingCatalogue()))
            entries.append(recordingJson(item));
    }
    // mediaKind is written as the raw kind number, not as a word.
    const QJsonObject root{
        {"mediaKind", kind},
        {"channelCount", reader.channelCount()},
        {"channelSizes", channelSizes(reader)},
        {"entries", entries},
    };
    QTextStream(stdout) << QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void printTable(const Reader& reader, int kind, const QString& where) {
    QTextStream out(stdout);
    out << (kind == kBankMedia ? "Bank media" : "Per-recording media") << " at " << where << "\n";
    out << "Channels: " << reader.channelCount();
    // Prints, for example, "Channels: 2  (1920x1080, 1920x1088)". The first channel opens the
    // parenthesis and the last one closes it, so with no channels only the count is shown.
    for (int c = 0; c < reader.channelCount(); ++c)
        out << (c ? ", " : "  (") << reader.pictureWidth(c) << "x" << reader.pictureHeight(c)
            << (c + 1 == reader.channelCount() ? ")" : "");
    out << "\n\n";
    // A negative field width left-aligns and a positive one right-aligns. Start is 19 wide to fit
    // "yyyy-MM-dd HH:mm:ss", so the columns line up with the rows below.
    out << QString("%1  %2  %3  %4  %5\n")
               .arg("No.", 5)
               .arg("Block", 10)
               .arg("Start", -19)
               .arg("Length", 7)
               .arg("Event");
    // Both media kinds share this one row layout. Only the file name of the path is shown,
    // followed by the damage mark, if any.
    auto line = [&](uint32_t index, uint32_t block, const QDateTime& start, int64_t seconds,
                    const QString& label, const QString& path, EntryDamage damage) {
        out << QString("%1  %2  %3  %4  %5  %6%7\n")
                   .arg(index, 5)
                   .arg(block, 10)
                   .arg(start.toString("yyyy-MM-dd HH:mm:ss"), -19)
                   .arg(QString("%1s").arg(seconds), 7)
                   .arg(label, -13)
                   .arg(QFileInfo(path).fileName())
                   .arg(damageMark(damage));
    };
    if (kind == kBankMedia) {
        for (const EventItem& item : makeEventItems(reader.bankCatalogue()))
            line(item.index, item.block, item.start, item.entry.endTime - item.entry.startTime,
                 eventLabel(item.eventCode), item.entry.filePath, item.entry.damage);
    } else {
        for (const VelsorEventItem& item : makeVelsorEventItems(reader.recordingCatalogue()))
            line(item.index, item.block, item.start, item.descriptor.trailer.durationSec,
                 eventLabel(item.eventCode, &item.descriptor), item.descriptor.path,
                 item.descriptor.damage);
    }
}

} // namespace

int runCatalogue(const QStringList& args) {
    const Arguments arguments(args, {"--password"}, {"--json"});
    if (!arguments.ok())
        return fail(arguments.error(), 2);
    if (arguments.positional().size() > 1)
        return fail("catalogue takes one PATH", 2);

    Reader reader;
    // The outcome is shared with the prompt. After a failed open, noWayToAsk decides whether the
    // error names the missing password or the reader's own message.
    const auto outcome = std::make_shared<PasswordOutcome>();
    reader.setPasswordPrompt(terminalPasswordPrompt(arguments.value("--password"), outcome));

    OpenResult result;
    QString where;
    // When the search finds nothing, found.root can be empty; the error then says "no media"
    // instead of a path.
    if (arguments.positional().isEmpty()) {
        // Without a path, search the mounted volumes as the viewer does at start.
        const FoundMedia found = findMedia(reader, mountedMediaRoots());
        result = openFoundMedia(reader, found);
        where = found.root;
    } else {
        where = arguments.positional().first();
        result = openMediaPath(reader, where);
    }
    if (!result.ok)
        return fail(QStringLiteral("%1: %2").arg(where.isEmpty() ? "no media" : where,
                                                 outcome->noWayToAsk ? passwordNeededMessage()
                                                                     : result.message));

    if (arguments.has("--json"))
        printJson(reader, result.kind);
    else
        printTable(reader, result.kind, where);
    return 0;
}

} // namespace korvex::cli
