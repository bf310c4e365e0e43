/*
 * Checks writeFilteredMessage, which writes a message as one UTF-8 line and returns true. When the
 * text holds the libpng sRGB-profile warning, it writes nothing and returns false. messageFilter,
 * the Qt message handler built on it, is checked once installed, with StderrCapture collecting its
 * output. Direct calls write to memory streams through writeToMemory.
 */
#include "MessageFilter.h"
#include "StderrCapture.h"

#include <QDebug>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using korvex::messageFilter;
using korvex::writeFilteredMessage;

namespace {

// Runs writeFilteredMessage on a memory stream and returns the bytes written. Its return value
// goes out through written.
std::string writeToMemory(const QString& text, bool& written) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    written = writeFilteredMessage(stream, text);
    std::fclose(stream);
    std::string result(buffer, size);
    std::free(buffer);
    return result;
}

const char kWarning[] = "libpng warning: iCCP: known incorrect sRGB profile";

// The warning is dropped at the start of the text, after a prefix, before a newline and on a later
// line, so the match is by containment anywhere in the message.
TEST(MessageFilter, DropsTheSrgbWarningWherever) {
    const QString warning = QString::fromLatin1(kWarning);
    for (const QString& text :
         {warning, warning + "\n", "qt.gui: " + warning, "first line\n" + warning + " (again)"}) {
        // written starts as true so that a false return shows. The next test starts from false for
        // the same reason.
        bool written = true;
        EXPECT_EQ(writeToMemory(text, written), "") << text.toStdString();
        EXPECT_FALSE(written);
    }
}

TEST(MessageFilter, WritesEveryOtherMessageAsOneUtf8Line) {
    const struct {
        QString text;
        std::string line;
    } cases[] = {
        {QStringLiteral("OPENGL"), "OPENGL\n"},
        {QString(), "\n"},
        {QStringLiteral("[playDBItem::412] bank 3"), "[playDBItem::412] bank 3\n"},
        {QString::fromUtf8("속도 42 km/h, 온도 20 °C"), "속도 42 km/h, 온도 20 °C\n"},
        // Near misses of the suppressed text are ordinary messages.
        {QStringLiteral("LIBPNG WARNING: iCCP: known incorrect sRGB profile"),
         "LIBPNG WARNING: iCCP: known incorrect sRGB profile\n"},
        {QStringLiteral("libpng warning: iCCP: known incorrect"),
         "libpng warning: iCCP: known incorrect\n"},
    };
    for (const auto& c : cases) {
        bool written = false;
        EXPECT_EQ(writeToMemory(c.text, written), c.line);
        EXPECT_TRUE(written);
    }
}

TEST(MessageFilter, InstalledHandlerWritesEveryTypeToStderr) {
    const QtMessageHandler previous = qInstallMessageHandler(messageFilter);
    std::string text;
    {
        StderrCapture capture;
        // The warning vanishes while debug, info and critical each become one line, in order.
        // qCritical's stream inserts a space between items, which gives "critical 3".
        qDebug("GLES");
        qWarning("%s", kWarning);
        qInfo("[%s::%d] %s", "initCodec", 77, "no decoder");
        qCritical() << "critical" << 3;
        text = capture.finish();
    }
    // The previous handler comes back only after the capture has ended, so later tests print as
    // they did before.
    qInstallMessageHandler(previous);
    EXPECT_EQ(text, "GLES\n[initCodec::77] no decoder\ncritical 3\n");
}

TEST(MessageFilter, NullStreamWritesNothing) {
    // With no stream there is nothing to write, and the call reports false.
    EXPECT_FALSE(writeFilteredMessage(nullptr, QStringLiteral("lost")));
}

} // namespace
