// Export selections: the items covering a time range.
#include "CardFixture.h"

using namespace korvex;
using namespace korvex::test;

class RangeSelection : public CardTest {};

TEST_F(RangeSelection, BanksAndRecordingsCoveringARange) {
    const QString banks = makeDir("banks");
    forge::BankCardLayout bankCard;
    bankCard.bankSize = kSmallBank;
    bankCard.slotsPerFile = 4;
    // Spans [1000,1060] [1060,1120] [1200,1260] [1260,1320]
    bankCard.banks = {bank(0, 0, 1, 1000), bank(0, 1, 2, 1060), bank(0, 2, 3, 1200),
                      bank(0, 3, 4, 1260)};
    ASSERT_EQ(forge::writeBankCard(banks, bankCard), 0);
    Reader reader;
    ASSERT_EQ(reader.openIndex(banks), 0);
    ASSERT_EQ(reader.scanBanks(banks), 4);

    struct Case {
        int64_t start, end;
        std::vector<uint32_t> serials;
    } cases[] = {
        {1010, 1020, {1}},
        {1010, 1070, {1, 2}}, // the first bank also contains 1060: the walk goes on
        {1030, 1250, {1, 2, 3}},
        {1130, 1250, {3}},    // start falls in a gap: the first bank after it
        {1210, 9999, {3, 4}}, // end beyond the catalogue
        {1060, 1060, {1}},    // a shared boundary stops at the first bank
        {500, 1100, {1, 2}},  // start before the catalogue
        {1030, 1150, {1, 2}}, // end falls in a gap: nothing after it
        {1130, 1150, {}},     // the whole range in a gap
        {1400, 1500, {}},     // after the catalogue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(reader.selectRange(1, c.start, c.end), static_cast<int>(c.serials.size()));
        std::vector<uint32_t> got;
        for (const auto& b : reader.bankSelection())
            got.push_back(b.bankSerial);
        EXPECT_EQ(got, c.serials);
    }
    EXPECT_EQ(reader.selectRange(7, 1234, 2000), 1234);
    ASSERT_EQ(reader.selectRange(1, 1010, 1020), 1);

    const QString card = makeDir("card");
    forge::RecordingCardLayout recordingCard;
    for (uint32_t s = 1; s <= 3; ++s) {
        forge::ForgeRecording r;
        r.sequence = s;
        r.start = QDateTime::fromSecsSinceEpoch(1797000000 + 100 * (s - 1));
        r.durationSec = 60;
        recordingCard.recordings.push_back(r);
    }
    ASSERT_EQ(forge::writeRecordingCard(card, recordingCard), 0);
    ASSERT_EQ(reader.openRecordFolder(card), 3);
    EXPECT_EQ(reader.selectRange(2, 1797000030, 1797000130), 2);
    EXPECT_EQ(reader.recordingSelection()[1].sequence, 2u);
    // A start between two recordings begins with the next one.
    ASSERT_EQ(reader.selectRange(2, 1797000070, 1797000130), 1);
    EXPECT_EQ(reader.recordingSelection()[0].sequence, 2u);
    // The bank selection is left as it was.
    EXPECT_EQ(reader.bankSelection().size(), 1u);
}
