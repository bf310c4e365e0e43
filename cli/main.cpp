// korvex-tool: scripting and batch work on recorder cards, on the viewer's own libraries.
#include "BackupCommand.h"
#include "CatalogueCommand.h"
#include "CommandLine.h"
#include "ExportCommand.h"
#include "FramesCommand.h"
#include "RecordsCommand.h"
#include "SettingsCommand.h"
#include "StillCommand.h"
#include "StopSignals.h"
#include "TelemetryCommand.h"
#include "TripsCommand.h"
#include "TerminalPassword.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// Help text. It is printed to stdout with status 0 for --help, -h or help, and to stderr with
// status 2 when no command is given. Its exit status list is the contract the run* functions and
// fail() calls return through main.
const char* kUsage =
    "Usage: korvex-tool COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  catalogue [PATH] [--password TEXT] [--json] [--verbose]\n"
    "      Lists the recordings of a card folder, a recording file (.mp4/.MF2) or a\n"
    "      smart-backup archive (.smb). Without PATH the mounted volumes are searched.\n"
    "      --password answers a protected card's password question; without it the\n"
    "      password is asked on the terminal. --json prints one JSON object.\n"
    "\n"
    "  export PATH --from TIME --to TIME --out BASE [--channels all|0,1,..] [--audio]\n"
    "         [--subtitles date,speed,location] [--overwrite] [--password TEXT]\n"
    "         [--burn-in date,speed[,location] [--quality CRF] [--speed-unit kmh|mph]\n"
    "          [--zone card|ZONE]]\n"
    "      Exports the range to BASE-<channel>.mkv per channel (video from the channel's\n"
    "      first key frame in the range; sound with --audio) and, with --subtitles,\n"
    "      BASE-<channel>.smi captions, one per second. TIME is \"yyyy-MM-dd HH:mm:ss\"\n"
    "      (local time) or seconds since 1970. Existing files are kept unless --overwrite.\n"
    "      Channels the media lacks are ignored. Progress goes to stderr, the files\n"
    "      written to stdout. Files appear under their names only when complete; a\n"
    "      failed write, a stop signal or a second export to the same name leaves\n"
    "      nothing half-written. Each stretch of the range no file holds (an unreadable\n"
    "      or cut-short recording, or none at all) is named on stderr.\n"
    "      --burn-in draws the capture date and time, the speed and the position onto the\n"
    "      pictures and encodes them again as H.264 (libx264) at the same size, every\n"
    "      picture kept, the sound copied as it is; --quality is x264's constant rate\n"
    "      factor (default 20), --speed-unit the unit shown (default kmh), --zone the\n"
    "      zone of the times shown (default: the card's own setting); the picture shows\n"
    "      the zone's UTC offset. Without --burn-in the video is copied unchanged.\n"
    "\n"
    "  telemetry PATH (--entry N | --trip K) [--format csv|gpx|kml|json] [--password TEXT]\n"
    "      GPS fixes (time, status, latitude, longitude, course, speed km/h) and G-sensor\n"
    "      samples of catalogue entry N. A fix's time is the recorder's clock as the\n"
    "      viewer shows it, and in UTC whatever the computer's zone: the fix's own time\n"
    "      when it carries one, else the recorder's clock in the card's time-zone\n"
    "      setting (the computer's zone when the card has none); utc_source / utcSource\n"
    "      and the GPX point description say which. G-sensor times are the recorder's\n"
    "      clock on bank media and seconds from the first reading on per-recording media.\n"
    "      gpx writes a GPX 1.1 track of the valid fixes; kml a KML 2.2 line of them, with\n"
    "      a placemark where an event recording begins. --trip K writes the whole of trip\n"
    "      K (see trips) as one track: one fix per second at its own time, in time order,\n"
    "      across the trip's files.\n"
    "\n"
    "  trips PATH [--json] [--password TEXT]\n"
    "      The drives on the media: runs of catalogue entries, in time order, each starting\n"
    "      at most 60 s after the run so far ends (event recordings made during a drive\n"
    "      belong to it). Per trip: number (from 0), start and end (ISO 8601 in the card's\n"
    "      zone, with its offset), distance in km and top speed in km/h along its GPS\n"
    "      fixes, and its catalogue entries. --json prints an array of objects with the\n"
    "      keys trip, start, end, startEpoch, endEpoch, entries, distanceKm, maxSpeedKmh,\n"
    "      fixes and zone.\n"
    "\n"
    "  records PATH --entry N [--backward] [--json] [--password TEXT]\n"
    "      The records of catalogue entry N as the viewer lists them for playback: type,\n"
    "      channel, time, frame index (0 = key frame), payload length, serial.\n"
    "      --backward lists them in reverse-play order (newest group of pictures first).\n"
    "      Records are printed as they are read; exit status 1 when some could not be\n"
    "      read.\n"
    "\n"
    "  frames PATH --entry N [--channel C] [--backward] [--limit K] [--json]\n"
    "         [--password TEXT]\n"
    "      Decodes the video of catalogue entry N as playback does and prints one line\n"
    "      per frame in the order playback shows them: channel, capture seconds and\n"
    "      microseconds, frame index, picture size in bytes and the MD5 of the picture\n"
    "      as packed planar YUV 4:2:0 (size 0: the frame gave no picture).\n"
    "      --backward: in reverse-play order. --channel decodes one channel,\n"
    "      --limit stops after K frames. --json prints one array of objects with the\n"
    "      keys channel, sec, usec, frameIndex, size, width, height and md5.\n"
    "\n"
    "  still PATH --entry N --channel C --frame K --out FILE [--overwrite]\n"
    "        [--password TEXT]\n"
    "      Saves picture K (from 0, in the order frames lists them) of channel C of\n"
    "      catalogue entry N as the viewer shows it; FILE's extension (.png, .jpg, .bmp)\n"
    "      sets the format. An existing FILE is kept unless --overwrite. Prints FILE.\n"
    "      A frame past the end, or one that gave no picture, is refused (status 1,\n"
    "      no file).\n"
    "\n"
    "  settings PATH [--json] [--set KEY=VALUE ...] [--password TEXT]\n"
    "      The recorder settings of a card folder, one KEY=VALUE line each (bank media:\n"
    "      the index file's settings block; per-recording media: Config/DudadIda.cfg).\n"
    "      --set changes a setting as the setup dialog's OK does; every value is\n"
    "      checked first, and one bad value writes nothing (status 1). Bank media get\n"
    "      only the changed bytes of the index file rewritten; per-recording media a new\n"
    "      configuration file with its digest and the \".mod\" marker for the recorder.\n"
    "      Settings marked read-only in --json output are the recorder's to set.\n"
    "\n"
    "  backup PATH --entries LIST --out FILE.smb [--password TEXT] [--card-password TEXT]\n"
    "  backup PATH --entries LIST --out FOLDER [--card-password TEXT]\n"
    "      Backs up catalogue entries LIST (like 0,2,5-7, numbered as catalogue prints\n"
    "      them, at most 50). Bank media go into one new archive FILE.smb, protected\n"
    "      with --password (at most 12 bytes of UTF-8) when given; per-recording media\n"
    "      are copied under their own names into the existing FOLDER. Everything is\n"
    "      read back and compared with the card before it takes its name; an existing\n"
    "      file is never replaced and a failure leaves nothing behind. --card-password\n"
    "      answers a protected card's own password question. Prints what was written.\n"
    "\n"
    "  --password-stdin (any command with --password) reads the value of --password\n"
    "      from the first line of the standard input, for scripts and pipes.\n"
    "  --verbose (any command) shows the libraries' diagnostic lines.\n"
    "\n"
    "Exit status: 0 on success, 1 when the media could not be opened or a file could\n"
    "not be written (or nothing was exported), 2 on bad usage, 3 when an export wrote\n"
    "its files but parts of the range could not be read, 4 when frames found no video\n"
    "frame to decode in the entry. SIGINT, SIGTERM or SIGHUP stop\n"
    "an export: its unfinished files are removed before the tool ends by the signal.\n";

// Set once in main before the message handler is installed, so quietMessages always sees its final
// value.
bool verbose = false;

// Qt message handler for the whole process. Debug messages from the libraries are dropped unless
// --verbose was given, and every other type (info, warning, critical, fatal) goes to stderr as one
// UTF-8 line.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug lines of the libraries only with --verbose; warnings always.
    if (type == QtDebugMsg && !verbose)
        return;
    // The category and source location in the context are not printed, only the text.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

// Dispatches the first argument to a command runner and returns its status as the process exit
// code. Global options (--verbose, --password-stdin) are taken out of the list before dispatch, so
// each command sees only its own arguments plus, at most, a --password option.
int main(int argc, char** argv) {
    // Constructed first because arguments() and the Qt libraries the commands use rely on an
    // application object.
    QCoreApplication app(argc, argv);
    // Installed before any command runs, so that a stop signal during an export can remove
    // unfinished files.
    korvex::cli::installStopSignals();
    // Drops the program name; args[0] is then the command.
    QStringList args = app.arguments().mid(1);
    // Every occurrence is removed wherever it stands, so --verbose works before or after the
    // command and never reaches a command's own option check.
    verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    // Installed only after verbose is known. Messages logged before this line use Qt's default
    // handler.
    qInstallMessageHandler(quietMessages);

    // The --verbose removal above runs first, so "korvex-tool --verbose" alone counts as no
    // command and prints the usage to stderr with status 2.
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h" ||
        args.first() == "help") {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    // All copies of the flag are removed, so giving it twice still reads only one line.
    if (args.removeAll(QStringLiteral("--password-stdin")) > 0) {
        // Checked before standard input is read, so a conflicting command line consumes no input.
        if (args.contains(QStringLiteral("--password")))
            return korvex::cli::fail(
                QStringLiteral("give --password or --password-stdin, not both"), 2);
        // Only the first line is taken, without its line end. Anything after it stays unread on
        // stdin.
        const std::optional<QString> line = korvex::cli::readPasswordLine(stdin);
        // No line at all (input at end before any character) is a usage error with status 2, not
        // an empty password.
        if (!line)
            return korvex::cli::fail(
                QStringLiteral("--password-stdin: the standard input holds no password line"), 2);
        // Appended at the end so the command parses it like a typed --password value. The command
        // word is still args[0], because the help check above ensured args was not empty.
        args << QStringLiteral("--password") << *line;
    }
    // The remaining list, without the command word, is what each runner parses.
    const QString command = args.takeFirst();
    // Command names are matched exactly and case-sensitively. Each runner's return value becomes
    // the exit status unchanged.
    if (command == QLatin1String("catalogue"))
        return korvex::cli::runCatalogue(args);
    if (command == QLatin1String("export"))
        return korvex::cli::runExport(args);
    if (command == QLatin1String("telemetry"))
        return korvex::cli::runTelemetry(args);
    if (command == QLatin1String("trips"))
        return korvex::cli::runTrips(args);
    if (command == QLatin1String("records"))
        return korvex::cli::runRecords(args);
    if (command == QLatin1String("frames"))
        return korvex::cli::runFrames(args);
    if (command == QLatin1String("still"))
        return korvex::cli::runStill(args);
    if (command == QLatin1String("settings"))
        return korvex::cli::runSettings(args);
    if (command == QLatin1String("backup"))
        return korvex::cli::runBackup(args);
    // Anything else, including a leftover option as the first word, is bad usage with status 2.
    return korvex::cli::fail(QStringLiteral("unknown command %1 (see --help)").arg(command), 2);
}
