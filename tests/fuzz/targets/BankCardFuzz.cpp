// A bank card laid out from one input: the index's first stretch (media size, channel count,
// bank size) and bank file "00.dav"; catalogued, and its first banks loaded both ways.
#include "FuzzInput.h"
#include "Reader.h"

#include <algorithm>

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCursor in(data, size);
    // At most the first stretch is taken from the input, then zero-padded to
    // kIndexMinimumFileSize, so short inputs still give a full-size index.
    std::vector<uint8_t> index = in.bytes(kIndexFirstStretchSize);
    index.resize(size_t(kIndexMinimumFileSize), 0);
    const std::vector<uint8_t> bankFile = in.rest();

    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::instance();
    // The folder is shared by every run of the process, so files left by the previous input are
    // removed first.
    folder.clear();
    folder.writeFile("index.dav", index.data(), index.size());
    folder.writeFile("00.dav", bankFile.data(), bankFile.size());
    const QString root = QString::fromStdString(folder.path());

    Reader reader;
    reader.setPasswordPrompt([](const PasswordRequest&) { return false; });
    // A non-zero openIndex or negative scanBanks ends the run, since nothing is catalogued.
    if (reader.openIndex(root) != 0 || reader.scanBanks(root) < 0)
        return 0;
    const std::vector<BankEntry> banks = reader.bankCatalogue();
    std::vector<uint8_t> frame(1 << 20);
    RecordHeader header{};
    bool keyFrame = false;
    // Only the first two banks are loaded, and at most 64 records are read each way, to bound the
    // work per input.
    for (size_t i = 0; i < std::min<size_t>(banks.size(), 2); ++i) {
        if (reader.loadBank(int(i), banks[i], false, false, 0) == 0)
            for (int n = 0; n < 64 && reader.readNextRecord(frame.data(), frame.size(), &header) !=
                                          Reader::kEndOfPlayList;
                 ++n) {
            }
        // The bank is loaded again with the fourth argument true and walked with readPrevRecord
        // while it returns a positive count.
        if (reader.loadBank(int(i), banks[i], false, true, 0) == 0)
            for (int n = 0; n < 64 && reader.readPrevRecord(frame.data(), frame.size(), &header,
                                                            &keyFrame) > 0;
                 ++n) {
            }
    }
    return 0;
}
