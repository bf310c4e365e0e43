// Catalogue of smart-backup archives.
#include "CardFixture.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

namespace {

// Wraps the given banks in an archive layout with the small test bank size, so each archive here
// holds a few quarter-MiB banks instead of full-size ones.
forge::SmbLayout archive(std::vector<forge::ForgeBank> banks) {
    forge::SmbLayout card;
    card.bankSize = kSmallBank;
    card.banks = std::move(banks);
    return card;
}

} // namespace

class ArchiveCatalogue : public CardTest {};

TEST_F(ArchiveCatalogue, BanksInArchiveOrderSortedBySerial) {
    // Serials run against slot order (300, 100, 200), so the sort by serial shows up in the
    // offsets checked below.
    auto b1 = bank(0, 0, 300, 1797000000, 60);
    auto b2 = bank(0, 1, 100, 1797000060, 60);
    b2.event = true;
    auto b3 = bank(0, 2, 200, 1797000120, 60);
    b3.missingSecondHeader = true;
    // Its empty first header keeps this bank out of the catalogue, which is why the open below
    // reports three banks, not four.
    auto emptyBank = bank(0, 3, 400);
    emptyBank.emptyFirstHeader = true;
    for (auto* b : {&b1, &b2, &b3}) {
        b->channels = 2;
        b->channelInfo = 2;
        b->resolution[0] = 16; // 2688 x 1520 in archives
        b->resolution[1] = 13;
    }
    auto card = archive({b1, b2, b3, emptyBank});
    card.dataLength = 123456;
    const QString file = path("backup0.smb");
    ASSERT_EQ(forge::writeSmartBackup(file, card), 0);
    // The expected size gives the archive layout the reader walks: a 556-byte header, then 72
    // bytes per bank entry (four entries here), then the banks themselves.
    ASSERT_EQ(QFile(file).size(), 556 + 72 * 4 + 4 * qint64(kSmallBank));

    Reader reader;
    ASSERT_EQ(reader.openBackupFile(file), 3);
    const auto banks = reader.bankCatalogue();
    const uint64_t first = 556 + 72 * 4;
    EXPECT_EQ(banks[0].bankSerial, 100u);
    // Serial 100 was written to slot 1, so after sorting it comes first but starts one bank past
    // the first bank's offset.
    EXPECT_EQ(banks[0].fileOffset, first + kSmallBank);
    EXPECT_EQ(banks[0].eventFlag, 1);
    EXPECT_EQ(banks[1].bankSerial, 200u);
    // With no second header the end time is the start plus 200 seconds, not the 60-second duration
    // the bank was forged with.
    EXPECT_EQ(banks[1].endTime, 1797000120 + 200);
    EXPECT_EQ(banks[2].bankSerial, 300u);
    EXPECT_EQ(banks[2].fileOffset, first);
    // The header's data length (123456 here) is the first bank's only: each bank's own second
    // header says how much of it holds records.
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    for (const auto& b : banks) {
        EXPECT_EQ(b.bankSize, kSmallBank);
        EXPECT_EQ(b.filePath, file);
        if (b.bankSerial == 200) {
            EXPECT_EQ(b.dataLength, 67000000u); // no second header: the recorder's fallback
            continue;
        }
        uint32_t own = 0;
        // Reads the bank's own four-byte data length from its second header, found by counting
        // back from the bank's end. Matching it against the catalogue shows that each bank's
        // length is read from its own header.
        ASSERT_TRUE(bytes.seek(qint64(b.fileOffset) + kSmallBank - 204800 + 7));
        ASSERT_EQ(bytes.read(reinterpret_cast<char*>(&own), 4), 4);
        // The forged per-bank value must differ from the archive header's, or the match below
        // could come from the header instead.
        EXPECT_NE(own, 123456u);
        EXPECT_EQ(b.dataLength, own);
    }
    // An archive has no index: its header gives the channel count.
    EXPECT_EQ(reader.bankChannelCount(), 2);
    EXPECT_EQ(QSize(reader.pictureWidth(0), reader.pictureHeight(0)), QSize(2688, 1520));
    // Channel 1 carries code 13, which gives 1920 x 1088 here, as it does on bank cards.
    EXPECT_EQ(QSize(reader.pictureWidth(1), reader.pictureHeight(1)), QSize(1920, 1088));
}

TEST_F(ArchiveCatalogue, PasswordAndNonArchives) {
    auto card = archive({bank(0, 0, 1)});
    // An older writer cut this one to the 12-byte field; the whole field is compared.
    card.password = "longpassword123";
    const QString file = path("locked.smb");
    ASSERT_EQ(forge::writeSmartBackup(file, card), 0);
    card.password = "short";
    const QString shortFile = path("short.smb");
    ASSERT_EQ(forge::writeSmartBackup(shortFile, card), 0);

    // The 15-character password is kept cut to 12 bytes, so both the full text and its first 12
    // characters open the archive. Shorter prefixes, a changed last byte and an empty answer are
    // refused. For the short password, a prefix and an extension both fail.
    struct Case {
        const QString* archive;
        const char* typed;
        int expected;
    } cases[] = {
        {&file, "longpassword123", 1},
        {&file, "longpassword", 1},
        {&file, "longpass", -1},
        {&file, "longpassworX", -1},
        {&file, "", -1},
        {&shortFile, "short", 1},
        {&shortFile, "shor", -1},
        {&shortFile, "shortX", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Reader reader;
        // Each case gets a fresh reader and prompt, so an accepted password can't carry over into
        // the next case.
        TypingUser user{c.typed};
        reader.setPasswordPrompt(user.prompt());
        EXPECT_EQ(reader.openBackupFile(*c.archive), c.expected);
    }

    QFile notArchive(path("other.smb"));
    ASSERT_TRUE(notArchive.open(QIODevice::WriteOnly));
    notArchive.write(QByteArray(2000, 'x'));
    notArchive.close();
    Reader reader;
    // Neither 2000 bytes of filler nor a missing file is taken as an archive: both open with zero
    // banks.
    EXPECT_EQ(reader.openBackupFile(path("other.smb")), 0);
    EXPECT_EQ(reader.openBackupFile(path("absent.smb")), 0);
}

TEST_F(ArchiveCatalogue, CountsBeyondTheFileAreRefused) {
    const QString file = path("cut.smb");
    ASSERT_EQ(forge::writeSmartBackup(file, archive({bank(0, 0, 1), bank(0, 1, 2), bank(0, 2, 3)})),
              0);
    auto patch = [&](qint64 offset, uint32_t value) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        f.write(reinterpret_cast<const char*>(&value), 4);
    };

    Reader reader;
    // Cut inside the third bank: the first two remain.
    ASSERT_TRUE(QFile::resize(file, 556 + 72 * 3 + 2 * kSmallBank + 1000));
    EXPECT_EQ(reader.openBackupFile(file), 2);

    // With an impossible count the whole archive is refused as damaged, rather than listing the
    // banks that do fit.
    patch(544, 0x7FFFFFFF); // entry count far beyond the file
    EXPECT_EQ(reader.openBackupFile(file), 0);
    EXPECT_EQ(reader.lastFailure(), OpenFailure::Damaged);

    // Restoring the count to three still leaves the file cut, so each refusal below comes from the
    // bank size alone.
    patch(544, 3);
    patch(552, 0); // bank size 0
    EXPECT_EQ(reader.openBackupFile(file), 0);
    patch(552, 1000); // smaller than a bank's layout
    EXPECT_EQ(reader.openBackupFile(file), 0);
}
