// korvex-tool: scripting and batch work on recorder cards, on the viewer's own libraries.
#include "cli/CatalogueCommand.h"
#include "cli/CommandLine.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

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
    "Exit status: 0 on success, 1 when the media could not be opened, 2 on bad usage.\n";

bool verbose = false;

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug lines of the libraries only with --verbose; warnings always.
    if (type == QtDebugMsg && !verbose)
        return;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    qInstallMessageHandler(quietMessages);

    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h" ||
        args.first() == "help") {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("catalogue"))
        return korvex::cli::runCatalogue(args);
    return korvex::cli::fail(QStringLiteral("unknown command %1 (see --help)").arg(command), 2);
}
