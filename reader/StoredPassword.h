// The stored forms of media passwords, as the recorder and the backup writer put them on the
// disk. The card never holds the password itself: bank-media indexes and smart-backup archives
// keep each byte 20 lower, per-recording media combine it with a fixed key text. Writers (the
// backup writer, the forge) and the opening check use these same functions.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvex {

// Key text of configuration-mode passwords; only the first 16 characters take part.
extern const char kConfigPasswordKey[];

constexpr int kStoredPasswordMax = 16;
// Bytes of an archive's password field (offset 524 of the archive header).
constexpr int kArchivePasswordBytes = 12;

// Index form: the first `maxLength` bytes of `plain`, each (b - 20) mod 256, zero-padded.
QByteArray indexStoredPassword(const QByteArray& plain, int maxLength);
// Archive form: the index form over the whole 12-byte field (not terminated when 12 long).
QByteArray archiveStoredPassword(const QByteArray& plain);
// Configuration form: byte i is b XOR (key byte i - 128); 16 bytes, zero-padded.
QByteArray configStoredPassword(const QByteArray& plain);

// Why a password cannot protect an archive, or empty when it can: the field holds 12 bytes of
// UTF-8, and a byte that stores as 0 would read back as the end of the password.
QString archivePasswordProblem(const QString& password);

} // namespace korvex
