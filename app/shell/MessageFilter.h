// The Qt message handler: every Qt message becomes one line on the standard error stream.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace korvex {

// Installed with qInstallMessageHandler. Type and context are ignored.
void messageFilter(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Writes `text` as one UTF-8 line to `stream` and flushes it, unless it is a message the
// viewer suppresses. Returns whether a line was written.
bool writeFilteredMessage(FILE* stream, const QString& text);

} // namespace korvex
