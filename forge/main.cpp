// korvex-forge: command-line front of the forge library.
#include "Forge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>

using namespace korvex::forge;

namespace {

// Printed only for help; the option names, defaults and ranges in it are kept in step with the
// option tables in main and the checks in the run functions by hand.
const char kHelp[] =
    "Usage: korvex-forge COMMAND TARGET [options]\n"
    "\n"
    "Writes SD cards of the drive recorder for tests and demos, with encoded content:\n"
    "  video   a moving test pattern per channel (colour bars, a bouncing square) with the\n"
    "          channel (\"CH1\" = channel 0) and the local capture time burned in; 30 frames\n"
    "          per second, a key frame every 30 frames.\n"
    "          Bank media: H.264 (libx264). Resolution codes 12, 13, 15 (1920x1088), 14\n"
    "          (1280x720) and 30 (960x576) hold slices that decode under the reader's fixed\n"
    "          stream header; other codes carry their parameter sets before each key frame.\n"
    "          Per-recording media: H.265 (libx265).\n"
    "  audio   a beep every second whose pitch changes from second to second: raw 16-bit mono\n"
    "          8192 Hz PCM on bank media, AAC 16000 Hz mono on per-recording media.\n"
    "  GPS     a drive through central Seoul (turns, traffic lights, 0 to 90 km/h), one fix per\n"
    "          second: \"$GPRMC\"/\"$GPGGA\" text on bank media (some sentences split across two\n"
    "          records), GPS items in the data track of per-recording media.\n"
    "  G-sensor three axes following the drive, with an impact spike in event banks and in\n"
    "          recordings of class \"E\".\n"
    "Encoding takes time: about a second per ten seconds of 1280x720 video on two cores.\n"
    "--placeholder writes the same structure with placeholder video and audio bytes, fast.\n"
    "\n"
    "Commands:\n"
    "  bank ROOT        bank media: index.dav (media info, settings block, optional password),\n"
    "                   bank files 00.dav, 01.dav, ... (sparse) with banks of records\n"
    "      --banks N          banks to write (default 4)\n"
    "      --channels C       video channels (1..8, default 2)\n"
    "      --bank-size BYTES  bank size (default 8388608; at least 238592 for version 2)\n"
    "      --slots S          slots per bank file (default 4)\n"
    "      --files F          bank files the index announces (default: as many as the banks need)\n"
    "      --duration SEC     seconds per bank (default 10)\n"
    "      --frames N         video frames per channel and bank (default 30 per second)\n"
    "      --start EPOCH      start time of the first bank, UTC seconds (default 2026-12-12 06:30 "
    "UTC)\n"
    "      --version V        version byte of the headers (default 2; 1 = second header at 16384)\n"
    "      --ext EXT          extension of index and bank files: dav or dat (default dav)\n"
    "      --event-every K    every K-th bank is an event bank (default 0 = none)\n"
    "      --resolution CODE  resolution code of every channel (default 14 = 1280x720)\n"
    "      --password P       protect the media: marker \"qz\" and stored form (c-20) mod 256\n"
    "      --placeholder      placeholder video and audio bytes\n"
    "      --bitrate RATE     video of a real drive instead of the test pattern: a textured road\n"
    "                         with sensor noise, encoded at RATE bits per second per channel\n"
    "                         (\"8M\", \"8000k\" or \"8000000\"; 8M is what recorders write at "
    "1080p)\n"
    "  recording ROOT   per-recording media: .Velsor.cfg, Config/DudadIda.cfg (with MD5),\n"
    "                   record/REC_<sequence>_<yyyyMMdd-HHmmss>_<flags>.mp4 with trailers;\n"
    "                   MP4 tracks: H.265 video per channel, AAC audio, telemetry data\n"
    "      --count N          recordings (default 2)\n"
    "      --channels C       channels (default 2)\n"
    "      --size WxH         picture size of every channel (default 1920x1080)\n"
    "      --duration SEC     seconds per recording (default 10)\n"
    "      --start yyyyMMdd-HHmmss  local start time of the first recording (default "
    "20261212-153000)\n"
    "      --flags LETTERS    flag letters (default NDPP-------)\n"
    "      --mf2              write .MF2 files (the recorder's chunk container) instead of .mp4\n"
    "      --legacy           write the 1000-byte legacy trailer (duration in ms)\n"
    "      --password P       configuration password (scrambled with the key text)\n"
    "      --no-config        no Config/DudadIda.cfg\n"
    "      --no-marker        no .Velsor.cfg\n"
    "      --pad-frames BYTES filler data added to every encoded video frame (large files,\n"
    "                         fast)\n"
    "      --bitrate RATE     the road scene at RATE bits per second per channel (as for bank)\n"
    "      --placeholder      placeholder file bodies (an \"ftyp\" box, or the MF2 headers only)\n"
    "  smb FILE         smart-backup archive: 556-byte header, 72-byte index records, banks\n"
    "      --banks N, --channels C, --bank-size BYTES, --frames N, --duration SEC, --start EPOCH,\n"
    "      --event-every K, --resolution CODE, --placeholder, --bitrate RATE: as for bank\n"
    "      --password P       protect the archive (first 12 UTF-8 bytes, (b-20) mod 256)\n"
    "  demo ROOT        a pleasant card\n"
    "      --kind 1|2         1 = bank media (default): one minute of two 1280x720 channels in\n"
    "                         four banks, the third an event; 2 = per-recording media: three\n"
    "                         15-second recordings (1280x720 and 640x360), an event, an MF2 file\n"
    "\n"
    "  -h, --help       this text\n"
    "Exit status: 0 on success, 1 on a write failure, 2 on bad arguments.\n";

// Prints the message with a pointer to --help on stderr and returns 2, the exit status for bad
// arguments, so callers can return it directly.
int usageError(const QString& message) {
    std::fprintf(stderr, "korvex-forge: %s\nTry 'korvex-forge --help'.\n",
                 message.toLocal8Bit().constData());
    return 2;
}

// Result of parse: values keeps the last value given for each value option (a repeat overwrites),
// flags lists each flag as seen, duplicates included.
struct Options {
    QString command, target;
    std::map<QString, QString> values;
    QStringList flags;
};

// Parses "--name value" and "--flag" according to the command's option table.
bool parse(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
           Options& out, QString& error) {
    // Starts at 2: args[0] is the program and args[1] the command, already looked up by main.
    for (int i = 2; i < args.size(); ++i) {
        const QString a = args[i];
        QString name = a, value;
        bool inlineValue = false;
        // Splits at the first '=' only; section('=', 1) keeps the rest whole, so "--password=a=b"
        // gives the value a=b.
        if (a.startsWith("--") && a.contains('=')) {
            name = a.section('=', 0, 0);
            value = a.section('=', 1);
            inlineValue = true;
        }
        if (valueOptions.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    error = QString("option %1 needs a value").arg(name);
                    return false;
                }
                // Taken as is even when it starts with '-', so "--password --placeholder" stores
                // --placeholder as the password instead of setting the flag.
                value = args[++i];
            }
            out.values[name] = value;
        } else if (flagOptions.contains(name) && !inlineValue) {
            out.flags << name;
        } else if (!a.startsWith("-") && out.target.isEmpty()) {
            out.target = a;
        } else {
            error = QString("unknown option '%1' for command '%2'").arg(a, out.command);
            return false;
        }
    }
    // Options may come before or after the target, but every command needs one, demo included.
    if (out.target.isEmpty()) {
        error = QString("command '%1' needs a target path").arg(out.command);
        return false;
    }
    return true;
}

// Absent gives fallback without checking it against lo..hi; a present value must parse wholly with
// toLongLong and lie in the inclusive range, so "--channels 9" or "--banks 4k" fail with a message
// naming the range. On failure out may already hold the rejected number.
bool number(const Options& o, const QString& name, qint64 fallback, qint64 lo, qint64 hi,
            qint64& out, QString& error) {
    auto it = o.values.find(name);
    if (it == o.values.end()) {
        out = fallback;
        return true;
    }
    bool ok = false;
    out = it->second.toLongLong(&ok);
    if (!ok || out < lo || out > hi) {
        error = QString("%1 must be a whole number from %2 to %3, not '%4'")
                    .arg(name)
                    .arg(lo)
                    .arg(hi)
                    .arg(it->second);
        return false;
    }
    return true;
}

// A bit rate written "8M", "8000k" or "8000000" (bits per second); absent: 0.
bool bitrate(const Options& o, qint64& out, QString& error) {
    // Absent means 0, passed on as the rate; only a present value is checked.
    out = 0;
    auto it = o.values.find("--bitrate");
    if (it == o.values.end())
        return true;
    QString digits = it->second.trimmed();
    qint64 unit = 1;
    if (digits.endsWith('k', Qt::CaseInsensitive))
        unit = 1000;
    else if (digits.endsWith('M'))
        unit = 1000000;
    if (unit != 1)
        digits.chop(1);
    bool ok = false;
    const double value = digits.toDouble(&ok);
    // libx264 and libx265 take whole kbit/s; below 100 kbit/s a picture is no longer a picture.
    if (!ok || !(value * unit >= 100000) || !(value * unit <= 1e9)) {
        error = QString("--bitrate must be a rate from 100k to 1000M bits per second (e.g. 8M), "
                        "not '%1'")
                    .arg(it->second);
        return false;
    }
    // Truncates toward zero: "100.5k" gives 100500, "0.1000005M" gives 100000.
    out = qint64(value * double(unit));
    return true;
}

// An empty value given as "--ext=" comes back empty, not as fallback.
QString text(const Options& o, const QString& name, const QString& fallback = QString()) {
    auto it = o.values.find(name);
    return it == o.values.end() ? fallback : it->second;
}

constexpr qint64 kDefaultStart = 1797057000; // 2026-12-12 06:30:00 UTC

struct BankArgs {
    qint64 banks, channels, bankSize, slotCount, files, frames, duration, start, eventEvery,
        resolution, bitrate;
    QString version;
};

// Stops at the first failure with e set. --duration is read before --frames because the frame
// default is a.duration * 30: "--duration 20" alone gives 600 frames. --files defaults to 0,
// passed on unchanged.
bool bankArgs(const Options& o, BankArgs& a, QString& e, bool forCard) {
    if (!number(o, "--banks", 4, 1, 65535, a.banks, e))
        return false;
    if (!number(o, "--channels", 2, 1, 8, a.channels, e))
        return false;
    // 8 << 20 = 8388608 bytes; 33792 is the only floor here, runSmb adds its own.
    if (!number(o, "--bank-size", 8 << 20, 33792, 0xFFFFFFFFLL, a.bankSize, e))
        return false;
    if (!number(o, "--slots", 4, 1, 65535, a.slotCount, e))
        return false;
    if (!number(o, "--files", 0, 0, 1000, a.files, e))
        return false;
    if (!number(o, "--duration", 10, 0, 86400, a.duration, e))
        return false;
    if (!number(o, "--frames", a.duration * 30, 0, 1000000, a.frames, e))
        return false;
    if (!number(o, "--start", kDefaultStart, 0, 0x7FFFFFFF, a.start, e))
        return false;
    if (!number(o, "--event-every", 0, 0, 65535, a.eventEvery, e))
        return false;
    if (!number(o, "--resolution", 14, 0, 255, a.resolution, e))
        return false;
    if (!bitrate(o, a.bitrate, e))
        return false;
    // Any single character passes, not only digits; makeBank stores its Latin-1 byte.
    a.version = text(o, "--version", "2");
    if (a.version.size() != 1) {
        e = "--version must be one character (e.g. 2, or 1 for the second header at 16384)";
        return false;
    }
    return true;
}

// --placeholder wins: with the flag set, a parsed --bitrate is ignored.
std::shared_ptr<PayloadSource> payloadsFor(const Options& o, const BankArgs& a) {
    return o.flags.contains("--placeholder") ? placeholderPayloadSource()
                                             : encodedPayloadSource(a.bitrate);
}

// Bank i goes to file i / perFile, slot i % perFile, with a 1-based serial and a start duration *
// i seconds after the first: 4 slots and 10 s banks put i = 5 in file 1, slot 1, serial 6,
// starting 50 s later.
ForgeBank makeBank(const BankArgs& a, int i, int perFile) {
    ForgeBank b;
    b.file = i / perFile;
    b.slot = i % perFile;
    b.serial = uint32_t(i + 1);
    b.startTime = int32_t(a.start + a.duration * i);
    b.durationSec = int32_t(a.duration);
    // Counts from 1: with --event-every 3, banks i = 2, 5, 8 are events; 0 gives none.
    b.event = a.eventEvery > 0 && (i + 1) % a.eventEvery == 0;
    b.channelInfo = uint8_t(a.channels);
    b.channels = int(a.channels);
    b.framesPerChannel = int(a.frames);
    b.version = a.version.at(0).toLatin1();
    // All 8 entries get the same code whatever the channel count.
    for (int c = 0; c < 8; ++c)
        b.resolution[c] = uint8_t(a.resolution);
    return b;
}

// Builds one ForgeBank per --banks and hands the layout to writeBankCard; a non-zero result
// becomes exit status 1.
int runBank(const Options& o) {
    BankArgs a;
    QString e;
    if (!bankArgs(o, a, e, true))
        return usageError(e);
    const QString ext = text(o, "--ext", "dav");
    if (ext != "dav" && ext != "dat")
        return usageError("--ext must be dav or dat");
    BankCardLayout card;
    card.channelCount = uint8_t(a.channels);
    card.bankSize = uint32_t(a.bankSize);
    card.slotsPerFile = int(a.slotCount);
    card.fileCount = int(a.files);
    // Index and bank files share the one extension from --ext.
    card.extension = card.indexExtension = ext.toStdString();
    card.password = text(o, "--password");
    card.payloads = payloadsFor(o, a);
    for (int i = 0; i < a.banks; ++i)
        card.banks.push_back(makeBank(a, i, int(a.slotCount)));
    if (writeBankCard(o.target, card) != 0)
        return 1;
    std::printf("wrote bank media with %lld banks to %s\n", a.banks,
                o.target.toLocal8Bit().constData());
    return 0;
}

int runSmb(const Options& o) {
    BankArgs a;
    QString e;
    if (!bankArgs(o, a, e, false))
        return usageError(e);
    // The archive floor is 33792 + 204800 = 238592 bytes, checked after bankArgs applied 33792.
    if (a.bankSize < 33792 + 204800)
        return usageError("--bank-size must be at least 238592 for an archive");
    SmbLayout card;
    card.bankSize = uint32_t(a.bankSize);
    card.password = text(o, "--password");
    card.slotsPerFile = int(a.slotCount);
    card.payloads = payloadsFor(o, a);
    for (int i = 0; i < a.banks; ++i) {
        ForgeBank b = makeBank(a, i, int(a.slotCount));
        // The smb table has no --version, so every archive bank carries '2' here.
        b.version = '2';
        card.banks.push_back(b);
    }
    if (writeSmartBackup(o.target, card) != 0)
        return 1;
    std::printf("wrote smart-backup archive with %lld banks to %s\n", a.banks,
                o.target.toLocal8Bit().constData());
    return 0;
}

// Returns 2 at the first bad option, then builds one ForgeRecording per --count; --count 0 passes
// with an empty list.
int runRecording(const Options& o) {
    qint64 count, channels, duration;
    QString e;
    if (!number(o, "--count", 2, 0, 9999999, count, e))
        return usageError(e);
    if (!number(o, "--channels", 2, 1, 8, channels, e))
        return usageError(e);
    if (!number(o, "--duration", 10, 0, 86400, duration, e))
        return usageError(e);
    const QString sizeText = text(o, "--size", "1920x1080");
    const QStringList wh = sizeText.split('x');
    // Anything but two parts around 'x' gives 0 x 0, and a non-numeric part gives 0 from toInt;
    // both fail the check below, so "1920x1080x2" and "wide" are rejected.
    const int width = wh.size() == 2 ? wh[0].toInt() : 0,
              height = wh.size() == 2 ? wh[1].toInt() : 0;
    if (width < 16 || height < 16 || width > 8192 || height > 8192 || width % 2 || height % 2)
        return usageError(
            QString("--size must look like 1920x1080 (even numbers), not '%1'").arg(sizeText));
    const QString startText = text(o, "--start", "20261212-153000");
    QDateTime start = QDateTime::fromString(startText, "yyyyMMdd-HHmmss");
    if (!start.isValid())
        return usageError(
            QString("--start must look like 20261212-153000, not '%1'").arg(startText));
    // The parsed wall-clock value is treated as local time, so it follows the machine's time zone.
    start.setTimeSpec(Qt::LocalTime);
    const QString flags = text(o, "--flags", "NDPP-------");
    // Only the length is checked; any characters pass.
    if (flags.size() != 11 && flags.size() != 1)
        return usageError("--flags must be 11 letters (or 1)");
    qint64 padding, rate;
    if (!number(o, "--pad-frames", 0, 0, 64 * 1024 * 1024, padding, e))
        return usageError(e);
    if (!bitrate(o, rate, e))
        return usageError(e);
    RecordingCardLayout card;
    card.marker = !o.flags.contains("--no-marker");
    card.config = !o.flags.contains("--no-config");
    card.configPassword = text(o, "--password");
    for (int i = 0; i < count; ++i) {
        ForgeRecording r;
        r.sequence = uint32_t(i + 1);
        // Recordings are back to back: with --duration 10, recording i starts 10 * i seconds after
        // --start.
        r.start = start.addSecs(duration * i);
        r.flags = flags;
        r.channels = int(channels);
        r.durationSec = uint32_t(duration);
        r.mf2 = o.flags.contains("--mf2");
        r.legacyTrailer = o.flags.contains("--legacy");
        // Every channel gets the same picture size.
        r.pictures.assign(size_t(channels), QSize(width, height));
        // Each recording gets its own body writer; --placeholder switches all of them.
        r.body = o.flags.contains("--placeholder") ? placeholderBodyWriter() : encodedBodyWriter();
        r.videoPadding = uint32_t(padding);
        r.videoBitrate = rate;
        card.recordings.push_back(r);
    }
    if (writeRecordingCard(o.target, card) != 0)
        return 1;
    std::printf("wrote per-recording media with %lld recordings to %s\n", count,
                o.target.toLocal8Bit().constData());
    return 0;
}

// Only --kind is read; everything else on the demo card comes from writeDemoCard.
int runDemo(const Options& o) {
    qint64 kind;
    QString e;
    if (!number(o, "--kind", 1, 1, 2, kind, e))
        return usageError(e);
    if (writeDemoCard(o.target, int(kind)) != 0)
        return 1;
    std::printf("wrote demo card (kind %lld) to %s\n", kind, o.target.toLocal8Bit().constData());
    return 0;
}

} // namespace

// QCoreApplication comes first because arguments() needs an instance; no event loop is run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return usageError("missing command (bank, recording, smb or demo)");
    // Help is accepted as the command itself, including the bare word help.
    if (args[1] == "-h" || args[1] == "--help" || args[1] == "help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // An -h or --help anywhere, even in a value position as in "--password --help", prints help
    // and exits 0 before the command is looked up.
    if (args.contains("-h") || args.contains("--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // smb takes a narrower list without --files, --version and --ext.
    const QStringList bankValues{"--banks",    "--channels", "--bank-size",   "--slots",
                                 "--files",    "--frames",   "--duration",    "--start",
                                 "--version",  "--ext",      "--event-every", "--resolution",
                                 "--password", "--bitrate"};
    struct Command {
        QStringList values, flags;
        std::function<int(const Options&)> run;
    };
    // parse rejects any option not listed for the chosen command, so a new option needs an entry
    // here as well as code in its runner.
    const std::map<QString, Command> commands{
        {"bank", {bankValues, {"--placeholder"}, runBank}},
        {"smb",
         {{"--banks", "--channels", "--bank-size", "--slots", "--frames", "--duration", "--start",
           "--event-every", "--resolution", "--password", "--bitrate"},
          {"--placeholder"},
          runSmb}},
        {"recording",
         {{"--count", "--channels", "--duration", "--start", "--flags", "--password", "--size",
           "--pad-frames", "--bitrate"},
          {"--mf2", "--legacy", "--no-config", "--no-marker", "--placeholder"},
          runRecording}},
        {"demo", {{"--kind"}, {}, runDemo}},
    };
    auto it = commands.find(args[1]);
    if (it == commands.end())
        return usageError(QString("unknown command '%1'").arg(args[1]));
    Options o;
    o.command = args[1];
    QString error;
    if (!parse(args, it->second.values, it->second.flags, o, error))
        return usageError(error);
    // The runner's result is the exit status: 0, 1 after a failed write, or 2 from usageError.
    return it->second.run(o);
}
