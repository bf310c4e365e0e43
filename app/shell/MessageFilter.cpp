#include "MessageFilter.h"

namespace korvex {

namespace {

// libpng repeats this for every image with an old colour profile; it says nothing useful.
const QString kSuppressed = QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile");

} // namespace

bool writeFilteredMessage(FILE* stream, const QString& text) {
    if (stream == nullptr || text.contains(kSuppressed, Qt::CaseSensitive))
        return false;
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stream, "%s\n", utf8.constData());
    std::fflush(stream);
    return true;
}

void messageFilter(QtMsgType, const QMessageLogContext&, const QString& text) {
    writeFilteredMessage(stderr, text);
}

} // namespace korvex
