// Catalogue of bank media: file counts, extensions, headers of both layouts, sizes, order.
#include "CardFixture.h"

#include <QFile>

using namespace korvex;
using namespace korvex::test;

namespace {

// Builds a bank-card layout with small banks, two slots per bank file and one channel. files sets
// the layout's file count.
forge::BankCardLayout smallCard(std::vector<forge::ForgeBank> banks, int files = 1) {
    forge::BankCardLayout card;
    card.bankSize = kSmallBank;
    card.slotsPerFile = 2;
    card.channelCount = 1;
    card.fileCount = files;
    card.banks = std::move(banks);
    return card;
}

// Opens the index and then scans the banks. An index failure returns -100, which keeps it apart
// from scanBanks' own -1 and its bank counts.
int catalogue(Reader& reader, const QString& root) {
    if (reader.openIndex(root) != 0)
        return -100;
    return reader.scanBanks(root);
}

} // namespace

class BankCatalogue : public CardTest {};

struct FileCountCase {
    uint64_t totalMediaSize;
    int expectedFiles; // bank files the reader must find (the card has exactly these)
};

// The last two cases sit exactly at the 200 MiB reserve and one 2 GiB step above it. Together they
// pin the point where a second bank file becomes expected.
TEST_F(BankCatalogue, FileCountFollowsMediaSize) {
    const FileCountCase cases[] = {
        {32000000000ULL, 15},      // 32 GB card: files 00 to 14
        {100ULL * 1024 * 1024, 1}, // below the 200 MiB reserve: one file
        {209715200ULL, 1},
        {209715200ULL + 2147483648ULL, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.totalMediaSize);
        const QString root = makeDir(QString("card-%1").arg(c.totalMediaSize));
        std::vector<forge::ForgeBank> banks;
        for (int f = 0; f < c.expectedFiles; ++f)
            banks.push_back(bank(f, 0, 100 + f, 1797000000 + 60 * f));
        auto card = smallCard(banks);
        card.totalMediaSize = c.totalMediaSize;
        ASSERT_EQ(forge::writeBankCard(root, card), 0);

        Reader reader;
        EXPECT_EQ(catalogue(reader, root), c.expectedFiles);

        // One file fewer than the size asks for: the card is incomplete.
        QFile::remove(root + QString::asprintf("/%02d.dav", c.expectedFiles - 1));
        Reader incomplete;
        EXPECT_EQ(catalogue(incomplete, root), -1);
        EXPECT_EQ(incomplete.lastFailure(), OpenFailure::MissingBankFile);
    }
}

TEST_F(BankCatalogue, MissingFileKeepsThePreviousCatalogue) {
    const QString good = makeDir("good");
    ASSERT_EQ(forge::writeBankCard(good, smallCard({bank(0, 0, 7), bank(0, 1, 8)})), 0);
    const QString broken = makeDir("broken");
    auto card = smallCard({bank(0, 0, 1)}, 2);
    card.missingFiles = {1};
    ASSERT_EQ(forge::writeBankCard(broken, card), 0);

    Reader reader;
    ASSERT_EQ(catalogue(reader, good), 2);
    // The broken card's index still opens; only its scan fails.
    ASSERT_EQ(reader.openIndex(broken), 0);
    EXPECT_EQ(reader.scanBanks(broken), -1);
    // The failed scan leaves the earlier card's two banks in place, with serial 7 still first.
    ASSERT_EQ(reader.bankCatalogue().size(), 2u);
    EXPECT_EQ(reader.bankCatalogue()[0].bankSerial, 7u);
}

TEST_F(BankCatalogue, DavThenDatSwitchesForAllLaterFiles) {
    // In the third case file 01 exists only as .dat. After that the reader looks for 02 only as
    // .dat, does not find it, and fails the whole scan.
    struct Case {
        std::map<int, std::string> extensions; // per file
        int expected;
    } cases[] = {
        {{{0, "dav"}, {1, "dat"}, {2, "dat"}}, 3},
        {{{0, "dat"}, {1, "dat"}, {2, "dat"}}, 3},
        // once "dat" was needed, "02.dav" is not looked for
        {{{0, "dav"}, {1, "dat"}, {2, "dav"}}, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString root = makeDir(QString("ext%1").arg(n++));
        auto card = smallCard({bank(0, 0, 1), bank(1, 0, 2), bank(2, 0, 3)}, 3);
        card.extensionOfFile = c.extensions;
        ASSERT_EQ(forge::writeBankCard(root, card), 0);
        Reader reader;
        EXPECT_EQ(catalogue(reader, root), c.expected);
    }
}

TEST_F(BankCatalogue, IndexDatIsFoundWhenDavIsAbsent) {
    const QString root = makeDir("dat");
    auto card = smallCard({bank(0, 0, 1)});
    card.indexExtension = "dat";
    ASSERT_EQ(forge::writeBankCard(root, card), 0);
    Reader reader;
    EXPECT_EQ(catalogue(reader, root), 1);
    // A folder with neither index.dav nor index.dat is refused with -1.
    EXPECT_EQ(reader.openIndex(makeDir("empty")), -1);
}

TEST_F(BankCatalogue, HeadersOfBothLayoutsEmptyBanksAndMissingSecondHeaders) {
    const QString root = makeDir("layouts");
    auto v2 = bank(0, 0, 10, 1797000000, 90);
    auto v1 = bank(0, 1, 11, 1797000100, 45);
    // A version '1' header must be read as well; its bank is catalogued from slot 1 like any
    // other.
    v1.version = '1';
    auto empty = bank(0, 2, 12);
    empty.emptyFirstHeader = true;
    // A bad check code in the first header drops the bank, just as an empty first header does.
    auto badCheck = bank(0, 3, 13);
    badCheck.badFirstCheckCode = true;
    auto noSecond = bank(0, 4, 14, 1797000500, 30);
    noSecond.missingSecondHeader = true;
    auto afterEmpty = bank(0, 5, 15, 1797000600, 60);
    afterEmpty.event = true;
    auto card = smallCard({v2, v1, empty, badCheck, noSecond, afterEmpty});
    // Six slots in one file keep all six banks in 00.dav, so each expected offset below is the
    // slot number times the bank size.
    card.slotsPerFile = 6;
    ASSERT_EQ(forge::writeBankCard(root, card), 0);

    Reader reader;
    // Four of the six banks are catalogued: the empty-header and bad-check-code banks (serials 12
    // and 13) are skipped.
    ASSERT_EQ(catalogue(reader, root), 4);
    const auto banks = reader.bankCatalogue();
    struct Expect {
        uint32_t serial;
        int64_t start, end;
        uint64_t offset;
        uint8_t eventFlag;
    } expected[] = {
        {10, 1797000000, 1797000090, 0, 0},
        {11, 1797000100, 1797000145, kSmallBank, 0},        // found at 16,384
        {14, 1797000500, 1797000700, 4ull * kSmallBank, 0}, // stand-in: start + 200
        {15, 1797000600, 1797000660, 5ull * kSmallBank, 1}, // next slot after empty ones
    };
    for (size_t i = 0; i < banks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(banks[i].bankSerial, expected[i].serial);
        EXPECT_EQ(banks[i].startTime, expected[i].start);
        EXPECT_EQ(banks[i].endTime, expected[i].end);
        EXPECT_EQ(banks[i].fileOffset, expected[i].offset);
        EXPECT_EQ(banks[i].eventFlag, expected[i].eventFlag);
        EXPECT_EQ(banks[i].bankSize, kSmallBank);
        EXPECT_EQ(banks[i].filePath, root + "/00.dav");
    }
    // Serial 14 has no second header, so its length is the fixed 67,000,000 rather than a value
    // read from the bank.
    EXPECT_EQ(banks[2].dataLength, 67000000u);
    // A length read from the second header must lie past the first record offset but within the
    // bank.
    EXPECT_LT(banks[0].dataLength, kSmallBank);
    EXPECT_GT(banks[0].dataLength, kFirstRecordOffset);
}

TEST_F(BankCatalogue, SortedBySerialAcrossFiles) {
    const QString root = makeDir("order");
    auto card = smallCard({bank(0, 0, 30), bank(0, 1, 10), bank(1, 0, 20), bank(1, 1, 5)}, 2);
    ASSERT_EQ(forge::writeBankCard(root, card), 0);
    Reader reader;
    ASSERT_EQ(catalogue(reader, root), 4);
    std::vector<uint32_t> serials;
    for (const auto& b : reader.bankCatalogue())
        serials.push_back(b.bankSerial);
    EXPECT_EQ(serials, (std::vector<uint32_t>{5, 10, 20, 30}));
    // Serial 5 was written to slot 1 of the second file, so the lowest serial, and the first
    // entry, comes from 01.dav.
    EXPECT_EQ(reader.bankCatalogue()[0].filePath, root + "/01.dav");
}

TEST_F(BankCatalogue, PictureSizesFollowTheCardsResolutionCodes) {
    const QString root = makeDir("sizes");
    auto b = bank(0, 0, 1);
    // Codes 16 and 99 have no bank-media size and give 0 x 0. Code 16 has a size only in archives.
    const uint8_t codes[8] = {13, 14, 2, 16, 99, 30, 5, 1};
    std::copy(codes, codes + 8, b.resolution);
    auto card = smallCard({b});
    card.channelCount = 8;
    ASSERT_EQ(forge::writeBankCard(root, card), 0);
    Reader reader;
    ASSERT_EQ(catalogue(reader, root), 1);
    const QSize expected[8] = {{1920, 1088}, {1280, 720}, {640, 480},   {0, 0},
                               {0, 0},       {960, 576},  {1280, 1024}, {320, 240}};
    EXPECT_EQ(reader.bankChannelCount(), 8);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(QSize(reader.pictureWidth(c), reader.pictureHeight(c)), expected[c]);
    }
    EXPECT_EQ(reader.modelTag(), QByteArray("KVX1"));
}

// The second argument picks the archive table. Of these codes only 16 differs between the two
// tables, and 6 and 255 give 0 x 0 in both.
TEST(BankResolutionTable, CodesOfBankMediaAndArchives) {
    struct Case {
        uint8_t code;
        QSize bank, archive;
    } cases[] = {
        {0, {1280, 720}, {1280, 720}},
        {4, {1280, 720}, {1280, 720}},
        {18, {1280, 720}, {1280, 720}},
        {3, {704, 480}, {704, 480}},
        {17, {704, 480}, {704, 480}},
        {12, {1920, 1080}, {1920, 1080}},
        {15, {1920, 1080}, {1920, 1080}},
        {16, {0, 0}, {2688, 1520}},
        {6, {0, 0}, {0, 0}},
        {255, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(bankResolutionSize(c.code, false), c.bank);
        EXPECT_EQ(bankResolutionSize(c.code, true), c.archive);
    }
}

TEST_F(BankCatalogue, IndexPasswordModes) {
    const QString root = makeDir("locked");
    auto card = smallCard({bank(0, 0, 1)});
    card.password = "abc";
    ASSERT_EQ(forge::writeBankCard(root, card), 0);

    struct Case {
        const char* typed;
        int expected;
    } cases[] = {{"abc", 0}, {"abcd", -1}, {"ab", -1}, {"", -1}, {"xyz", -1}};
    // Only the exact text is accepted. A longer answer, a prefix, an empty answer and a different
    // word are all refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Reader reader;
        TypingUser user{c.typed};
        reader.setPasswordPrompt(user.prompt());
        EXPECT_EQ(reader.openIndex(root), c.expected);
        // The prompt is asked exactly once per open, whether the answer is right or wrong.
        EXPECT_EQ(user.asked, 1);
        EXPECT_EQ(reader.isAuthorised(), c.expected == 0);
        if (c.expected != 0) {
            EXPECT_EQ(reader.lastFailure(), OpenFailure::PasswordRefused);
        }
    }
    Reader nobodyToAsk;
    // With no prompt set, the locked index can't be opened.
    EXPECT_EQ(nobodyToAsk.openIndex(root), -1);
}
