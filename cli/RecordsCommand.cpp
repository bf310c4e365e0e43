/*
 * Implements the records command: opens the media, loads one catalogue entry for playback, and
 * lists each of its records either as a fixed-width table or as a JSON document, forward or
 * backward. Output gathers in a string buffer that is handed to stdout in 64 KiB chunks during the
 * walk, so a long listing does not pile up in memory. Records the reader could not read are
 * reported after the listing and make the command fail.
 */
#include "RecordsCommand.h"

#include "CommandLine.h"
#include "EntryRecords.h"
#include "MediaArgument.h"

#include <QDateTime>

#include <cstdio>
#include <string>

namespace korvex::cli {

namespace {

// Local wall-clock time to the second, followed by the microseconds zero-padded to six digits;
// usec 4200 gives ".004200".
QString recordTime(const RecordHeader& h) {
    return QDateTime::fromSecsSinceEpoch(h.sec, Qt::LocalTime)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QString::asprintf(".%06u", h.usec);
}

// Output written as it is made: a listing of millions of records never waits in memory.
class Output {
public:
    ~Output() { flush(); }
    void add(const QString& text) { add(text.toUtf8()); }
    void add(const QByteArray& bytes) { pending_.append(bytes.constData(), size_t(bytes.size())); }
    void add(const char* text) { pending_.append(text); }
    void addJsonString(const QString& text) {
        pending_ += '"';
        for (const char c : text.toUtf8()) {
            if (c == '"' || c == '\\') {
                pending_ += '\\';
                pending_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                pending_ += escaped;
            } else {
                pending_ += c;
            }
        }
        pending_ += '"';
    }
    void addNumber(long long value) { pending_ += std::to_string(value); }
    // Hands what is pending to stdout once enough has gathered.
    void maybeFlush() {
        if (pending_.size() >= kChunk)
            flush();
    }
    void flush() {
        if (!pending_.empty())
            std::fwrite(pending_.data(), 1, pending_.size(), stdout);
        pending_.clear();
        std::fflush(stdout);
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    std::string pending_;
};

// Keys are written in alphabetical order; `first` decides whether a comma comes before the object,
// so the array stays valid JSON.
void addJsonRecord(Output& out, const RecordHeader& h, bool first) {
    out.add(first ? "\n    {" : ",\n    {");
    out.add("\"channel\": ");
    out.addNumber(h.channel);
    out.add(", \"frameIndex\": ");
    out.addNumber(h.frameIndex);
    out.add(", \"microseconds\": ");
    out.addNumber(h.usec);
    out.add(", \"payloadLength\": ");
    out.addNumber(h.payloadLength);
    out.add(", \"seconds\": ");
    out.addNumber(h.sec);
    out.add(", \"serial\": ");
    out.addJsonString(QString::number(h.serial));
    out.add(", \"time\": ");
    out.addJsonString(recordTime(h));
    out.add(", \"type\": ");
    out.addJsonString(recordTypeName(h.type));
    out.add(", \"typeCode\": ");
    out.addNumber(h.type);
    out.add("}");
}

// Pads each column to a fixed width, with negative widths aligning left, so the header and the
// rows line up; the serial comes last and is not padded.
QString tableLine(const QString& number, const QString& type, const QString& channel,
                  const QString& time, const QString& frame, const QString& length,
                  const QString& serial) {
    return QString("%1  %2  %3  %4  %5  %6  %7\n")
        .arg(number, 6)
        .arg(type, -12)
        .arg(channel, 2)
        .arg(time, -26)
        .arg(frame, 5)
        .arg(length, 8)
        .arg(serial);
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
    // Exit status 2 when --entry was never given, a usage error, and 1 when it was given but names
    // no entry.
    if (!entry)
        return a.value("--entry") ? 1 : 2;
    const bool backward = a.has("--backward");
    if (!loadEntryForPlayback(reader, *entry, backward))
        return 1;

    const bool json = a.has("--json");
    Output out;
    if (json) {
        out.add("{\n    \"entry\": ");
        out.addNumber(*entry);
        out.add(",\n    \"mediaKind\": ");
        out.addNumber(reader.mediaKind());
        out.add(",\n    \"order\": ");
        out.add(backward ? "\"backward\"" : "\"forward\"");
        out.add(",\n    \"records\": [");
    } else {
        out.add(tableLine("No.", "Type", "Ch", "Time", "Frame", "Length", "Serial"));
    }
    long long index = 0;
    // Payload bytes and length are ignored, so only headers are listed; index numbers the records
    // in visiting order, whichever direction was chosen.
    forEachLoadedRecord(reader, backward, [&](const RecordHeader& h, const uint8_t*, uint32_t) {
        if (json)
            addJsonRecord(out, h, index == 0);
        else
            out.add(tableLine(QString::number(index), recordTypeName(h.type),
                              QString::number(h.channel), recordTime(h),
                              QString::number(h.frameIndex), QString::number(h.payloadLength),
                              QString::number(h.serial)));
        ++index;
        // Flushing inside the callback keeps at most about one chunk plus one record pending.
        out.maybeFlush();
    });
    if (json)
        out.add(index == 0 ? "]\n}\n" : "\n    ]\n}\n");
    // Flushes before the unreadable count is checked, so the listing reaches stdout even when the
    // command then fails.
    out.flush();
    if (const size_t unreadable = reader.unreadableRecords(); unreadable > 0)
        return fail(QStringLiteral("%1 records of entry %2 could not be read: the media is damaged "
                                   "or was removed while it was read")
                        .arg(unreadable)
                        .arg(*entry));
    return 0;
}

} // namespace korvex::cli
