// Catalogue of smart-backup archives.
#include "CardFixture.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

namespace {

forge::SmbLayout archive(std::vector<forge::ForgeBank> banks) {
    forge::SmbLayout card;
    card.bankSize = kSmallBank;
    card.banks = std::move(banks);
    return card;
}

} // namespace

class ArchiveCatalogue : public CardTest {};

TEST_F(ArchiveCatalogue, BanksInArchiveOrderSortedBySerial) {
    auto b1 = bank(0, 0, 300, 1797000000, 60);
    auto b2 = bank(0, 1, 100, 1797000060, 60);
    b2.event = true;
    auto b3 = bank(0, 2, 200, 1797000120, 60);
    b3.missingSecondHeader = true;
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
    ASSERT_EQ(QFile(file).size(), 556 + 72 * 4 + 4 * qint64(kSmallBank));

    Reader reader;
    ASSERT_EQ(reader.openBackupFile(file), 3);
    const auto banks = reader.bankCatalogue();
    const uint64_t first = 556 + 72 * 4;
    EXPECT_EQ(banks[0].bankSerial, 100u);
    EXPECT_EQ(banks[0].fileOffset, first + kSmallBank);
    EXPECT_EQ(banks[0].eventFlag, 1);
    EXPECT_EQ(banks[1].bankSerial, 200u);
    EXPECT_EQ(banks[1].endTime, 1797000120 + 200);
    EXPECT_EQ(banks[2].bankSerial, 300u);
    EXPECT_EQ(banks[2].fileOffset, first);
    for (const auto& b : banks) {
        EXPECT_EQ(b.dataLength, 123456u); // the archive's one data length for every bank
        EXPECT_EQ(b.bankSize, kSmallBank);
        EXPECT_EQ(b.filePath, file);
    }
    // An archive has no index: its header gives the channel count.
    EXPECT_EQ(reader.bankChannelCount(), 2);
    EXPECT_EQ(QSize(reader.pictureWidth(0), reader.pictureHeight(0)), QSize(2688, 1520));
    EXPECT_EQ(QSize(reader.pictureWidth(1), reader.pictureHeight(1)), QSize(1920, 1088));
}

TEST_F(ArchiveCatalogue, PasswordAndNonArchives) {
    auto card = archive({bank(0, 0, 1)});
    card.password = "longpassword123"; // stored cut to 12 bytes, 10 compared, 8 checked
    const QString file = path("locked.smb");
    ASSERT_EQ(forge::writeSmartBackup(file, card), 0);

    struct Case {
        const char* typed;
        int expected;
    } cases[] = {{"longpassword123", 1}, {"longpass", 1}, {"longpasX", -1}, {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Reader reader;
        TypingUser user{c.typed};
        reader.setPasswordPrompt(user.prompt());
        EXPECT_EQ(reader.openBackupFile(file), c.expected);
    }

    QFile notArchive(path("other.smb"));
    ASSERT_TRUE(notArchive.open(QIODevice::WriteOnly));
    notArchive.write(QByteArray(2000, 'x'));
    notArchive.close();
    Reader reader;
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

    patch(544, 0x7FFFFFFF); // entry count far beyond the file
    EXPECT_EQ(reader.openBackupFile(file), 0);
    EXPECT_EQ(reader.lastFailure(), OpenFailure::Damaged);

    patch(544, 3);
    patch(552, 0); // bank size 0
    EXPECT_EQ(reader.openBackupFile(file), 0);
    patch(552, 1000); // smaller than a bank's layout
    EXPECT_EQ(reader.openBackupFile(file), 0);
}
