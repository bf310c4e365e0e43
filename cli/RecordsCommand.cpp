#include "RecordsCommand.h"

#include "CommandLine.h"
#include "EntryRecords.h"
#include "MediaArgument.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace korvex::cli {

namespace {

QString recordTime(const RecordHeader& h) {
    return QDateTime::fromSecsSinceEpoch(h.sec, Qt::LocalTime)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QString::asprintf(".%06u", h.usec);
}

} // namespace

int runRecords(const QStringList& args) {
    const Arguments a(args, {"--entry", "--password"}, {"--backward", "--json"});
    if (!a.ok())
        return fail(a.error(), 2);
    if (a.positional().size() != 1)
        return fail(QStringLiteral("records takes one PATH"), 2);
    Reader reader;
    if (!openMediaArgument(reader, a.positional().first(), a.value("--password")))
        return 1;
    const std::optional<int> entry = entryArgument(reader, a.value("--entry"));
    if (!entry)
        return a.value("--entry") ? 1 : 2;
    const bool backward = a.has("--backward");
    if (backward && reader.mediaKind() != kBankMedia)
        return fail(QStringLiteral("per-recording media have no backward list"), 2);
    if (!loadEntryForPlayback(reader, *entry, backward))
        return 1;

    const bool json = a.has("--json");
    QJsonArray list;
    QTextStream out(stdout);
    if (!json)
        out << QString("%1  %2  %3  %4  %5  %6  %7\n")
                   .arg("No.", 6)
                   .arg("Type", -12)
                   .arg("Ch", 2)
                   .arg("Time", -26)
                   .arg("Frame", 5)
                   .arg("Length", 8)
                   .arg("Serial");
    int index = 0;
    forEachLoadedRecord(reader, backward, [&](const RecordHeader& h, const uint8_t*, uint32_t) {
        if (json) {
            list.append(QJsonObject{
                {"type", recordTypeName(h.type)},
                {"typeCode", int(h.type)},
                {"channel", int(h.channel)},
                {"time", recordTime(h)},
                {"seconds", qint64(h.sec)},
                {"microseconds", qint64(h.usec)},
                {"frameIndex", int(h.frameIndex)},
                {"payloadLength", qint64(h.payloadLength)},
                {"serial", QString::number(h.serial)},
            });
        } else {
            out << QString("%1  %2  %3  %4  %5  %6  %7\n")
                       .arg(index, 6)
                       .arg(recordTypeName(h.type), -12)
                       .arg(int(h.channel), 2)
                       .arg(recordTime(h), -26)
                       .arg(int(h.frameIndex), 5)
                       .arg(qint64(h.payloadLength), 8)
                       .arg(QString::number(h.serial));
        }
        ++index;
    });
    if (json)
        out << QJsonDocument(QJsonObject{{"mediaKind", reader.mediaKind()},
                                         {"entry", *entry},
                                         {"order", backward ? "backward" : "forward"},
                                         {"records", list}})
                   .toJson(QJsonDocument::Indented);
    return 0;
}

} // namespace korvex::cli
