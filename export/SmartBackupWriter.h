// Writes a smart-backup archive: the 556-byte header, one 72-byte index record per bank and the
// raw bytes of every chosen bank, in the order given. The archive is written under a temporary
// name, flushed, opened again with the store's archive reader and compared bank by bank with
// its sources; only then does it take its name, and never in place of an existing file. Any
// failure leaves no archive behind.
#pragma once

#include "SmartBackup.h"

namespace korvex {

struct ArchiveRequest {
    QString target;               // the ".smb" file to create
    std::vector<BankEntry> banks; // as catalogued, in archive order
    QString password;             // empty: not protected
};

// Runs on the calling thread; blocking. Never reads or writes anything but the sources (read)
// and the target's folder.
BackupResult writeSmartBackupArchive(const ArchiveRequest& request, const BackupControl& control);

} // namespace korvex
