// Damaged cards: truncated files, random bytes and absurd lengths give clean refusals.
#include "CardFixture.h"

#include "MediaOpener.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <functional>

#include <sys/stat.h>

using namespace korvex;
using namespace korvex::test;

namespace {

// Truncates any existing file before writing. The size check catches a short write.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Overwrites size bytes at offset inside the card's index.dav, in place. The rest of the index
// stays as the forge wrote it.
void patchIndex(const QString& root, int offset, const void* value, int size) {
    QFile f(root + "/index.dav");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(static_cast<const char*>(value), size);
}

// rng.bounded(256) yields 0 to 255, so every byte value can appear.
QByteArray randomBytes(QRandomGenerator& rng, int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(rng.bounded(256));
    return bytes;
}

} // namespace

class DamagedCard : public CardTest {
protected:
    // Builds a one-file card with two banks, in slots 0 and 1 of 00.dav. It uses EXPECT rather
    // than ASSERT because gtest's ASSERT macros work only in functions returning void.
    QString bankCard(const QString& name) {
        const QString root = makeDir(name);
        forge::BankCardLayout card;
        card.bankSize = kSmallBank;
        card.banks = {bank(0, 0, 1), bank(0, 1, 2)};
        EXPECT_EQ(forge::writeBankCard(root, card), 0);
        return root;
    }
};

TEST_F(DamagedCard, IndexFields) {
    // offset and size pick the index field that gets the first size bytes of value. openIndex and
    // scanBanks are the results each call must give.
    struct Case {
        const char* what;
        int offset;
        uint64_t value;
        int size;
        int openIndex, scanBanks;
    } cases[] = {
        {"bank size 0", 84, 0, 4, 0, -1},
        {"bank size below the record area", 84, 30000, 4, 0, -1},
        {"absurd media size", 20, 1ull << 62, 8, 0, -1},
        {"media size negative as a signed value", 20, 0x8000000000000000ull, 8, 0, 0},
        // A version 2 bank too small for its second header: the one bank still found at a
        // multiple of the new size is catalogued with the stand-in header.
        {"bank size below the version 2 layout", 84, 100000, 4, 0, 1},
        {"255 channels", 28, 255, 1, 0, 2},
    };
    // Each case damages a single index field. The index still opens every time, and only the scan
    // shows the effect: a refusal (-1), an empty catalogue (0) or a partial one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = bankCard(QString("card-%1").arg(c.what).replace(' ', '-'));
        patchIndex(root, c.offset, &c.value, c.size);
        Reader reader;
        ASSERT_EQ(reader.openIndex(root), c.openIndex);
        EXPECT_EQ(reader.scanBanks(root), c.scanBanks);
        // Whatever the patched channel byte says, at most 8 channels are reported.
        EXPECT_LE(reader.bankChannelCount(), 8);
    }
}

TEST_F(DamagedCard, TruncatedIndexIsRefused) {
    const QString root = bankCard("short");
    // 512,430 is one byte short of the minimum index size that the expected message names.
    ASSERT_TRUE(QFile::resize(root + "/index.dav", 512430));
    Reader reader;
    EXPECT_EQ(reader.openIndex(root), -1);
    EXPECT_EQ(reader.lastFailure(), OpenFailure::Damaged);
    const OpenResult r = openMediaPath(reader, root);
    EXPECT_FALSE(r.ok);
    // The message spells both sizes with thousands separators.
    EXPECT_EQ(r.message, "index.dav is 512,430 bytes; a recorder index is at least 512,431 bytes");
}

TEST_F(DamagedCard, RefusalsSayWhatWasFound) {
    struct Case {
        const char* what;
        std::function<void(const QString& root)> damage;
        const char* says;
    };
    // value is captured by copy, so the pointer passed to patchIndex points into the closure's own
    // copy, which lives as long as the closure runs.
    const auto patch32 = [](int offset, uint32_t value) {
        return [=](const QString& root) { patchIndex(root, offset, &value, sizeof value); };
    };
    const Case cases[] = {
        {"bank file missing",
         [](const QString& root) {
             // The index is made to count three bank files while the card has only 00.dav, so the
             // first gap, 01.dav, is reported.
             const uint64_t twoFiles = forge::totalMediaSizeForFiles(3);
             patchIndex(root, 20, &twoFiles, sizeof twoFiles);
         },
         "bank file 01.dav is missing (the index counts 3 bank files, 00.dav to 02.dav)"},
        {"bank size larger than the bank files", patch32(84, 64u << 20),
         "the index gives a bank size of 67,108,864 bytes, but the largest bank file is 1,048,576 "
         "bytes"},
        {"bank size over 512 MiB", patch32(84, 600u << 20),
         "the index gives a bank size of 629,145,600 bytes, larger than the 536,870,912 bytes "
         "(512 MiB) a recorder writes"},
        {"bank size below the headers", patch32(84, 30000),
         "the index gives a bank size of 30,000 bytes, smaller than the 33,792 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = bankCard(QString("says-%1").arg(c.what).replace(' ', '-'));
        c.damage(root);
        Reader reader;
        const OpenResult r = openMediaPath(reader, root);
        EXPECT_FALSE(r.ok);
        // Only the start of each message is fixed, so any detail after it is free to vary.
        EXPECT_TRUE(r.message.startsWith(c.says)) << r.message.toStdString();
    }
}

// A FIFO where a card file belongs would block an open() for ever: each is refused at once.
TEST_F(DamagedCard, AFifoInPlaceOfACardFileIsRefusedWithoutWaiting) {
    // Replaces the file with a FIFO of the same name, readable and writable only by its owner
    // (mode 0600).
    const auto fifoInstead = [](const QString& path) {
        ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
        ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    {
        const QString root = bankCard("fifo-index");
        fifoInstead(root + "/index.dav");
        Reader reader;
        const OpenResult r = openMediaPath(reader, root);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "index.dav is not a regular file that can be read");
    }
    {
        const QString root = bankCard("fifo-bank");
        fifoInstead(root + "/00.dav");
        Reader reader;
        const OpenResult r = openMediaPath(reader, root);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "bank file 00.dav is not a regular file that can be read");
    }
    {
        const QString root = makeDir("fifo-archive");
        const QString archive = root + "/backup.smb";
        ASSERT_EQ(mkfifo(QFile::encodeName(archive).constData(), 0600), 0);
        Reader reader;
        // An archive path that is a FIFO is refused as well.
        EXPECT_FALSE(openMediaPath(reader, archive).ok);
    }
    for (const bool config : {false, true}) {
        SCOPED_TRACE(config ? "configuration" : "recording");
        const QString root = makeDir(config ? "fifo-config" : "fifo-recording");
        forge::RecordingCardLayout card;
        forge::ForgeRecording first, second;
        second.sequence = 2;
        card.recordings = {first, second};
        // Two recordings are forged so that one is left when the other becomes a FIFO.
        ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
        const QString recording = root + "/record/" + forge::recordingFileName(first);
        fifoInstead(config ? root + "/Config/DudadIda.cfg" : recording);
        Reader reader;
        const OpenResult r = openMediaPath(reader, root);
        // The other recordings still open; the FIFO is no recording.
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        // A FIFO in place of the configuration file leaves both recordings; a FIFO in place of a
        // recording leaves one.
        EXPECT_EQ(r.count, config ? 2 : 1);
        if (!config) {
            // Opening the FIFO directly yields no recording either. The test finishing shows that
            // the call returns rather than blocking.
            EXPECT_FALSE(reader.openRecordingFile(recording) > 0);
        }
    }
}

TEST_F(DamagedCard, ABankCutShortIsListedAsDamagedAndReadAsFarAsItGoes) {
    const QString root = bankCard("cut");
    // Cut between the first records and the second header: the stand-in header is used.
    ASSERT_TRUE(QFile::resize(root + "/00.dav", kSmallBank + kFirstRecordOffset + 4000));
    Reader reader;
    ASSERT_EQ(reader.openIndex(root), 0);
    ASSERT_EQ(reader.scanBanks(root), 2);
    const std::vector<BankEntry> banks = reader.bankCatalogue();
    EXPECT_EQ(banks[0].damage, EntryDamage::None);
    EXPECT_EQ(banks[1].damage, EntryDamage::CutShort);
    // The bank's records up to the cut still play.
    ASSERT_EQ(reader.loadBank(1, banks[1], false, false, 0), 0);
    EXPECT_GT(reader.playListSize(), 0u);
    // A cut that leaves not even the bank's header lists nothing there.
    ASSERT_TRUE(QFile::resize(root + "/00.dav", kSmallBank + 100));
    // Cutting 100 bytes into the second bank leaves too little for its first header, so only the
    // first bank remains.
    EXPECT_EQ(reader.scanBanks(root), 1);
}

TEST_F(DamagedCard, BanksWithImpossibleTimesAreMarked) {
    const QString root = makeDir("times");
    forge::BankCardLayout card;
    card.bankSize = kSmallBank;
    // A start time of 5 falls in the first seconds of 1970 in Unix time.
    card.banks = {bank(0, 0, 1), bank(0, 1, 2, 5), bank(0, 2, 3)};
    card.banks[2].durationSec = -30; // ends before it starts
    ASSERT_EQ(forge::writeBankCard(root, card), 0);
    Reader reader;
    ASSERT_EQ(reader.openIndex(root), 0);
    ASSERT_EQ(reader.scanBanks(root), 3);
    const std::vector<BankEntry> banks = reader.bankCatalogue();
    EXPECT_EQ(banks[0].damage, EntryDamage::None);
    EXPECT_EQ(banks[1].damage, EntryDamage::ImpossibleTimes) << "dated 1970";
    EXPECT_EQ(banks[2].damage, EntryDamage::ImpossibleTimes) << "ends before it starts";
}

TEST_F(DamagedCard, RandomBytesEverywhere) {
    // A fixed seed forges the same bytes on every run, so a failure repeats.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const QString root = makeDir(QString("random%1").arg(round));
        // Index: random bytes, sometimes with a plausible bank size and file count.
        QByteArray index = randomBytes(rng, 512431 + rng.bounded(64));
        // Even rounds plant a bank size, and a media size of the 200 MiB reserve plus 0, 1 or 2
        // steps of 2 GiB, at the offsets the other tests patch. This gives the scan plausible
        // values to work from.
        if (round % 2 == 0) {
            const uint32_t size = kSmallBank;
            const uint64_t total = 209715200ull + 2147483648ull * (round % 3);
            std::memcpy(index.data() + 84, &size, 4);
            std::memcpy(index.data() + 20, &total, 8);
        }
        index[512018] = 0; // no password marker
        writeFile(root + "/index.dav", index);
        for (int f = 0; f < 3; ++f) {
            QByteArray bank = randomBytes(rng, rng.bounded(3 * kSmallBank));
            // Some banks with valid-looking first headers in front of random second headers.
            for (int at = 0; at + 203 <= bank.size(); at += kSmallBank) {
                const uint16_t check = 0x1111;
                std::memcpy(bank.data() + at, &check, 2);
                bank[at + 4] = 1;
            }
            writeFile(root + QString::asprintf("/%02d.dav", f), bank);
        }
        // Recordings: random bodies under valid names, some with their name at the trailer.
        QDir().mkpath(root + "/record");
        for (int r = 0; r < 3; ++r) {
            // Each name is REC_ plus a seven-digit number, a date-time ending in r, and a fixed
            // suffix.
            const QString name = QString("REC_%1_20261212-1530%2_NDPP-------.mp4")
                                     .arg(r + 1, 7, 10, QChar('0'))
                                     .arg(r, 2, 10, QChar('0'));
            QByteArray body = randomBytes(rng, rng.bounded(4096));
            // Recording 0 gets its name's first 28 bytes 2048 bytes before its end. Recording 2
            // gets them there and also 1024 bytes before its end, and recording 1 gets neither.
            if (body.size() >= 2048 && r != 1)
                body.replace(body.size() - 2048, 28, name.toUtf8().left(28));
            if (body.size() >= 1024 && r == 2)
                body.replace(body.size() - 1024, 28, name.toUtf8().left(28));
            writeFile(root + "/record/" + name, body);
        }
        // An archive with real magic values and random everything else.
        QByteArray smb = randomBytes(rng, 556 + rng.bounded(4 * kSmallBank));
        // Only the two leading magic words and a zero at offset 520 are fixed. The reader gets
        // past those checks and meets random entries and banks.
        const uint32_t magic[2] = {0x1111, 0x2222};
        std::memcpy(smb.data(), magic, 8);
        const uint32_t noPassword = 0;
        std::memcpy(smb.data() + 520, &noPassword, 4);
        writeFile(root + "/random.smb", smb);

        Reader reader;
        if (reader.openIndex(root) == 0)
            reader.scanBanks(root);
        reader.openRecordFolder(root);
        reader.openBackupFile(root + "/random.smb");
        // Every accepted bank must lie within its file. Only one marked CutShort may run past the
        // end, and even then its start must be inside the file.
        for (const auto& b : reader.bankCatalogue()) {
            const uint64_t fileSize = static_cast<uint64_t>(QFileInfo(b.filePath).size());
            // Only a bank marked cut short may run past its file, and it starts inside it.
            if (b.damage == EntryDamage::CutShort)
                EXPECT_LT(b.fileOffset, fileSize);
            else
                EXPECT_LE(b.fileOffset + b.bankSize, fileSize);
        }
        for (const auto& d : reader.recordingCatalogue())
            EXPECT_LE(d.channelCount(), 8);
        // The combined open runs last over everything in the folder; the test asks only that it
        // returns.
        openMediaPath(reader, root);
    }
}
