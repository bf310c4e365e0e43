// The media password check. The card never stores the password itself (see StoredPassword.h):
// the check transforms what the user typed and compares.
#pragma once

#include "StoredPassword.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace korvex {

// Index mode compares at most 8 characters (what a recorder's index holds); archive mode compares
// the whole 12-byte field of a smart-backup archive.
enum PasswordMode : int {
    kPasswordIndexMode = 0,
    kPasswordConfigMode = 1,
    kPasswordArchiveMode = 2
};

constexpr int kTypedPasswordMax = 20; // bytes of the typed text that are looked at

// True when `typed` (the user's text) matches the stored form. `stored` holds `length` bytes
// (at most 16 are used; missing bytes count as 0); `key` is only read in configuration mode.
bool checkPassword(const QString& typed, const QByteArray& stored, int mode,
                   const QByteArray& key = QByteArray());

// What the store hands to whoever asks the user for a password.
struct PasswordRequest {
    QByteArray stored; // stored form, up to 16 bytes
    int mode = kPasswordIndexMode;
    QByteArray key; // key text (configuration mode), else an unrelated block
};

// Installed by the upper layer (the window runs the password dialog, the command-line tool
// reads the terminal or its --password option). Returns true when the user's answer matched.
using PasswordPrompt = std::function<bool(const PasswordRequest&)>;

} // namespace korvex
