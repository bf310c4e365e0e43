// A smart-backup archive opened as media: header, entry table, and its first banks loaded for
// playback and export.
#include "FuzzInput.h"
#include "Reader.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path =
        QString::fromStdString(fuzz::ScratchFolder::instance().writeFile("backup.smb", data, size));
    Reader reader;
    // A protected archive is refused without a password being asked.
    reader.setPasswordPrompt([](const PasswordRequest&) { return false; });
    if (reader.openBackupFile(path) != 0)
        return 0;
    const std::vector<BankEntry> banks = reader.bankCatalogue();
    std::vector<uint8_t> frame(1 << 20);
    RecordHeader header{};
    for (size_t i = 0; i < banks.size() && i < 2; ++i) {
        if (reader.loadBank(int(i), banks[i], false, i == 1, 0) == 0) {
            int records = 0;
            while (records++ < 64 && reader.readNextRecord(frame.data(), frame.size(), &header) !=
                                         Reader::kEndOfPlayList) {
            }
        }
        if (reader.loadBankForExport(banks[i], false) == 0)
            while (reader.readNextExportRecord(frame.data(), frame.size(), &header) > 0) {
            }
    }
    return 0;
}
