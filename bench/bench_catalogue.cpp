// bench_catalogue: how long the store takes to catalogue a large card, against a plain C loop
// that opens the same files and reads the same headers, in the same run.
//
//   bench_catalogue [WORK_FOLDER] [--banks N] [--recordings N] [--runs R]
//
// Writes a bank card of 32,000 banks (sparse bank files of 1 MiB banks, headers only) and a
// folder of 2,000 recordings with the forge, then times, alternating, R runs of each side
// (warm page cache: the first run of each side is not counted). Prints the best and median
// times and the ratio store / C loop; the goal is 2 or less.
#include "Forge.h"
#include "Reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace korvex;

namespace {

// cBankLoop derives each file's slot count as its size divided by this bank size.
constexpr uint32_t kBankSize = 1u << 20;
constexpr int kSlotsPerFile = 2048; // 2 GiB of card per bank file, as the index counts them
// This many bytes are read at a bank's start and again at its second header; for v2 banks the
// second header lies kSecondHeaderFromEnd bytes before the bank's end.
constexpr size_t kHeaderSize = 203;
constexpr uint64_t kSecondHeaderFromEnd = 204800;

bool writeBankCard(const QString& root, int banks) {
    forge::BankCardLayout layout;
    layout.channelCount = 2;
    layout.bankSize = kBankSize;
    layout.slotsPerFile = kSlotsPerFile;
    // Rounded up: 32,000 banks at 2048 per file need 16 files, the last holding 1,280 banks.
    const int files = (banks + kSlotsPerFile - 1) / kSlotsPerFile;
    layout.fileCount = files;
    // Bank b goes to file b / 2048 at slot b % 2048, so files fill in order.
    for (int b = 0; b < banks; ++b) {
        forge::ForgeBank bank;
        bank.file = b / kSlotsPerFile;
        bank.slot = b % kSlotsPerFile;
        bank.serial = uint32_t(1000 + b);
        bank.startTime = 1797000000 + b * 60;
        bank.durationSec = 60;
        bank.records = {forge::ForgeRecord{}};
        bank.records.back().type = 0x8888;
        layout.banks.push_back(bank);
    }
    return forge::writeBankCard(root, layout) == 0;
}

// Only sequence, channel count and duration are set; every other field keeps ForgeRecording's
// defaults.
bool writeRecordingFolder(const QString& root, int count) {
    forge::RecordingCardLayout layout;
    for (int i = 0; i < count; ++i) {
        forge::ForgeRecording r;
        r.sequence = uint32_t(i + 1);
        r.channels = 2;
        r.durationSec = 60;
        layout.recordings.push_back(r);
    }
    return forge::writeRecordingCard(root, layout) == 0;
}

// ---- the plain C loops ----

int cBankLoop(const std::string& root, int files) {
    // Counts slots whose first header reads in full with a non-zero byte 4 and whose second header
    // also reads in full. timeAlternating requires this count to equal the number of banks forged.
    int inUse = 0;
    unsigned char first[kHeaderSize], second[kHeaderSize];
    for (int f = 0; f < files; ++f) {
        char path[4096];
        // Tries 00.dav, 01.dav and so on; a file that does not open is skipped rather than failing
        // the loop.
        std::snprintf(path, sizeof path, "%s/%02d.dav", root.c_str(), f);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        fstat(fd, &info);
        // Integer division drops any partial bank at the end of the file.
        const uint64_t slotCount = uint64_t(info.st_size) / kBankSize;
        for (uint64_t s = 0; s < slotCount; ++s) {
            const off_t at = off_t(s * kBankSize);
            if (pread(fd, first, kHeaderSize, at) != ssize_t(kHeaderSize) || first[4] == 0)
                continue;
            // A byte at offset 162 between '2' and '9' moves the second header near the bank's
            // end; otherwise it is read 16384 bytes after the bank's start.
            const bool v2 = first[162] >= '2' && first[162] <= '9';
            const off_t second_at = at + off_t(v2 ? kBankSize - kSecondHeaderFromEnd : 16384);
            if (pread(fd, second, kHeaderSize, second_at) == ssize_t(kHeaderSize))
                ++inUse;
        }
        close(fd);
    }
    return inUse;
}

int cRecordingLoop(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int read = 0;
    char tail[2048];
    // Counts .mp4 files of at least 2048 bytes whose last 2048 bytes read in full; smaller files
    // are opened but not counted.
    while (const dirent* entry = readdir(dir)) {
        const size_t n = std::strlen(entry->d_name);
        if (n < 4 || std::strcmp(entry->d_name + n - 4, ".mp4") != 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        fstat(fd, &info);
        if (info.st_size >= off_t(sizeof tail) &&
            pread(fd, tail, sizeof tail, info.st_size - off_t(sizeof tail)) == ssize_t(sizeof tail))
            ++read;
        close(fd);
    }
    closedir(dir);
    return read;
}

// Seconds per kept round for each side, in run order; an empty store series marks a failed
// comparison.
struct Timings {
    std::vector<double> store, loop;
};

double best(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}
// For an even count this takes the upper of the two middle values; with 5 runs it is the third
// fastest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Store, typename Loop>
Timings timeAlternating(int runs, Store store, Loop loop, int expected) {
    Timings t;
    QElapsedTimer timer;
    // There are runs + 1 rounds and round 0 is discarded, so --runs 5 keeps five timings per side.
    for (int r = 0; r <= runs; ++r) {
        timer.start();
        const int a = store();
        const double storeSeconds = timer.nsecsElapsed() / 1e9;
        timer.start();
        const int b = loop();
        const double loopSeconds = timer.nsecsElapsed() / 1e9;
        // Both sides must count exactly `expected` in every round, the discarded one included. A
        // mismatch returns empty Timings, which printRow reports as failed and main turns into
        // exit status 1.
        if (a != expected || b != expected) {
            std::fprintf(stderr, "counted %d (store) and %d (C loop) of %d\n", a, b, expected);
            return {};
        }
        if (r == 0)
            continue; // warms the page cache
        t.store.push_back(storeSeconds);
        t.loop.push_back(loopSeconds);
    }
    return t;
}

void printRow(const char* name, int items, const Timings& t) {
    if (t.store.empty()) {
        std::printf("%-22s failed\n", name);
        return;
    }
    // The "us each" figure divides the best store time by the item count: 0.032 s over 32,000
    // banks is 1.00 us. A ratio above 1 means the store took longer than the C loop.
    std::printf("%-22s %6d  store best %8.4f s (%5.2f us each) median %8.4f s   C loop best "
                "%8.4f s median %8.4f s   ratio best %5.2f median %5.2f\n",
                name, items, best(t.store), best(t.store) * 1e6 / items, median(t.store),
                best(t.loop), median(t.loop), best(t.store) / best(t.loop),
                median(t.store) / median(t.loop));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Debug messages are dropped so they do not interleave with the table; all other messages go
    // to stderr as bare lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    int banks = 32000, recordings = 2000, runs = 5;
    QString work;
    const QStringList args = app.arguments().mid(1);
    // Each option takes the value after it. Any other argument, or an option with no value left
    // after it, becomes the work folder, and the last one wins.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--banks" && i + 1 < args.size())
            banks = args[++i].toInt();
        else if (args[i] == "--recordings" && i + 1 < args.size())
            recordings = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            work = args[i];
    }
    // The temporary folder is created even when a work folder is given, and it is removed when
    // main returns.
    QTemporaryDir tmp;
    if (work.isEmpty())
        work = tmp.path();
    const QString bankRoot = work + "/banks", recordingRoot = work + "/recordings";
    std::printf("writing %d banks and %d recordings in %s\n", banks, recordings, qPrintable(work));
    std::fflush(stdout);
    if (!writeBankCard(bankRoot, banks) || !writeRecordingFolder(recordingRoot, recordings)) {
        std::fprintf(stderr, "the forge could not write the cards\n");
        return 1;
    }

    // Same rounding as writeBankCard, so the C loop tries exactly the files the forge was asked to
    // write.
    const int files = (banks + kSlotsPerFile - 1) / kSlotsPerFile;
    const std::string bankPath = QFile::encodeName(bankRoot).toStdString();
    const Timings bankTimes = timeAlternating(
        runs,
        [&] {
            // A fresh Reader in every round means no catalogue state carries over from earlier
            // rounds. An index that fails to open yields -1, which fails the count check.
            Reader store;
            if (store.openIndex(bankRoot) != 0)
                return -1;
            return store.scanBanks(bankRoot);
        },
        [&] { return cBankLoop(bankPath, files); }, banks);
    printRow("banks", banks, bankTimes);

    // The C loop lists the "record" subfolder directly, while the store is given the recording
    // root.
    const std::string recordFolder = QFile::encodeName(recordingRoot + "/record").toStdString();
    const Timings recordingTimes = timeAlternating(
        runs,
        [&] {
            Reader store;
            return store.openRecordFolder(recordingRoot);
        },
        [&] { return cRecordingLoop(recordFolder); }, recordings);
    printRow("recordings", recordings, recordingTimes);
    // The exit status is 1 when either row failed its count check.
    return bankTimes.store.empty() || recordingTimes.store.empty() ? 1 : 0;
}
