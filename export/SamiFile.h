// The SAMI caption file written beside an exported channel's video.
#pragma once

#include <QString>
#include <QStringList>

namespace korvex {

// The SAMI document with `bodyLines` between "<body>" and "</body>" (UTF-8, each line ended by
// a line feed).
QByteArray samiFileText(const QStringList& bodyLines);

// Writes the SAMI document with `bodyLines` between "<body>" and "</body>" (UTF-8, each line
// ended by a line feed), replacing the file. False when the file cannot be written in full.
bool writeSamiFile(const QString& path, const QStringList& bodyLines);

} // namespace korvex
