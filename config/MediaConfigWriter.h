// Putting a saved device configuration onto the media.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvex::config {

// The marker the recorder takes as the sign that the viewer changed its configuration: the
// media's configuration path followed by ".mod", holding the 10 characters "config::1 ".
QString modMarkerPath(const QString& mediaConfigPath);
// 0 or -1 (logged; `error`, when given, says why in words).
int writeModMarker(const QString& mediaConfigPath, QString* error = nullptr);

// Replaces the file at `path` by `content`: writes a temporary file in the same folder and
// renames it into place, so a failure leaves the old file as it was (and no temporary file).
// 0 or -1 (logged; `error`, when given, says why in words).
int replaceFileContent(const QString& path, const QByteArray& content, QString* error = nullptr);

// Copies the local configuration file `localPath` over the media's configuration file.
int copyConfigToMedia(const QString& localPath, const QString& mediaConfigPath);

} // namespace korvex::config
