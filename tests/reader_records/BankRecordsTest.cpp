// Loading a bank for playback: which records are listed, and how they are handed out.
#include "RecordFixture.h"

#include "StreamHeaders.h"

#include <QFile>

#include <cstring>

using namespace korvex;
using namespace korvex::test;

namespace {

// One-letter type aliases keep the expected type lists on one line.
constexpr uint16_t V = kRecordVideo;
constexpr uint16_t A = kRecordAudio;
constexpr uint16_t G = kRecordGSensor;
constexpr uint16_t X = kRecordOutOfOrder;

// Builds a record of the given type offsetSec seconds after the bank start.
forge::ForgeRecord at(uint16_t type, uint32_t offsetSec, uint32_t usec = 0) {
    return record(type, kBankStart + offsetSec, usec);
}

// Byte offset, from the bank start, of the end of the first `n` records.
int64_t endOf(const std::vector<forge::ForgeRecord>& records, size_t n) {
    // Records start at kFirstRecordOffset, and each adds its header and payload; the cases below
    // count a header as 45 bytes.
    int64_t end = kFirstRecordOffset;
    for (size_t i = 0; i < n; ++i)
        end += static_cast<int64_t>(sizeof(RecordHeader)) + records[i].payload.size();
    return end;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

class BankRecords : public BankCardTest {};

struct ParseCase {
    const char* name;
    std::vector<forge::ForgeRecord> records;
    int64_t dataLength; // -1: up to the end of the records
    // When set, the bank is written without its second header, so the parse has no real data
    // length to stop at.
    bool missingSecondHeader;
    std::vector<uint16_t> expectedTypes;
    int64_t expectedEndOffset; // end time - bank start after the load
};

// When damage ends the parse, the end time becomes that of the last record read before the damage,
// and that record is dropped too (11 s). Otherwise the end time keeps the bank's own value: 60 s,
// or 200 s without a second header.
TEST_F(BankRecords, ParseStopsWhereTheBankEnds) {
    const std::vector<forge::ForgeRecord> three = {at(V, 10), at(A, 11), at(V, 12)};
    // endOf(three, 2) + 45 + 3 lets the third header and 3 bytes of its payload fit, while + 20
    // cuts the header itself.
    const ParseCase cases[] = {
        {"end record",
         {at(V, 10), at(A, 10), record(kRecordEnd, 0), at(V, 12)},
         -1,
         false,
         {V, A},
         60},
        {"data length reached", three, endOf(three, 2), false, {V, A}, 60},
        // A record cut by the data length is damage: it ends the parse like an unknown type,
        // taking the record before it along.
        {"payload past the data length", three, endOf(three, 2) + 45 + 3, false, {V}, 11},
        {"header past the data length", three, endOf(three, 2) + 20, false, {V}, 11},
        {"unknown type",
         {at(V, 10), at(A, 11), record(0x1234, kBankStart + 12), at(V, 13)},
         -1,
         false,
         {V},
         11},
        {"unknown type first", {record(0x4321, kBankStart), at(V, 10)}, -1, false, {}, 60},
        {"one microsecond earlier", {at(V, 10, 1), at(V, 10, 0)}, -1, false, {V, X}, 60},
        // The record marked out of order still sets the time the next one is compared with.
        {"out of order keeps its time",
         {at(V, 10, 500000), at(V, 10, 200000), at(V, 10, 300000)},
         -1,
         false,
         {V, X, V},
         60},
        // Without a second header the data length is a 67,000,000-byte stand-in, far beyond the
        // bank: the parse ends at the end record, or at the zeros behind the last record.
        {"stand-in length, end record",
         {at(V, 10), at(A, 11), record(kRecordEnd, 0)},
         -1,
         true,
         {V, A},
         200},
        {"stand-in length, no end record", {at(V, 10), at(A, 11)}, -1, true, {V}, 11},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        forge::ForgeBank b = bankOf(c.records);
        b.dataLength = c.dataLength;
        b.missingSecondHeader = c.missingSecondHeader;
        const std::vector<BankEntry> catalogue = writeCard({b});
        ASSERT_EQ(catalogue.size(), 1u);
        // The first argument becomes ownerIndex, checked below; the load is forward with no target
        // serial.
        ASSERT_EQ(reader.loadBank(3, catalogue[0], false, false, 0), 0);
        const std::vector<Taken> taken = drainForward(reader);
        EXPECT_EQ(typesOf(taken), c.expectedTypes);
        EXPECT_EQ(reader.endTime() - kBankStart, c.expectedEndOffset);
        EXPECT_EQ(reader.startTime(), kBankStart);
        EXPECT_EQ(reader.ownerIndex(), 3);
    }
}

TEST_F(BankRecords, PayloadLengthFromTheFileNeverReadsPastTheBank) {
    forge::ForgeBank b = bankOf({at(V, 10), at(A, 11), at(V, 12)});
    b.missingSecondHeader = true; // the limit is the bank itself
    const std::vector<BankEntry> catalogue = writeCard({b});
    ASSERT_EQ(catalogue.size(), 1u);
    {
        // The block scope closes the QFile, so the forged length is on disk before loadBank opens
        // the file.
        QFile file(catalogue[0].filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // This length would run far past the bank, so the record counts as damage and takes the
        // audio record before it along, leaving only V.
        const uint32_t huge = 0xFFFFFFF0u;
        const qint64 lengthField = catalogue[0].fileOffset + endOf(b.records, 2) + 10;
        ASSERT_TRUE(file.seek(lengthField));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(&huge), sizeof huge), 4);
    }
    ASSERT_EQ(reader.loadBank(0, catalogue[0], false, false, 0), 0);
    EXPECT_EQ(typesOf(drainForward(reader)), std::vector<uint16_t>{V});
}

TEST_F(BankRecords, BankFileCutShortIsParsedUpToItsEnd) {
    const std::vector<forge::ForgeRecord> records = {at(V, 10), at(A, 11), at(V, 12),
                                                     record(kRecordEnd, 0)};
    const std::vector<BankEntry> catalogue = writeCard({bankOf(records)});
    ASSERT_EQ(catalogue.size(), 1u);
    // The file now ends 10 bytes into the third header; the parse stops there as on damage, so A
    // is dropped with it.
    ASSERT_TRUE(QFile::resize(catalogue[0].filePath, endOf(records, 2) + 10));
    ASSERT_EQ(reader.loadBank(0, catalogue[0], false, false, 0), 0);
    EXPECT_EQ(typesOf(drainForward(reader)), std::vector<uint16_t>{V});
}

TEST_F(BankRecords, MissingBankFileFailsAndLeavesNothingToRead) {
    // A first successful load gives the reader something to lose, so the test shows that the
    // failed load clears it.
    ASSERT_EQ(loadOne({at(V, 10)}), 0);
    BankEntry gone;
    gone.filePath = path("nowhere/00.dav");
    gone.bankSize = kBankSize;
    gone.dataLength = kBankSize;
    EXPECT_EQ(reader.loadBank(0, gone, true, false, 0), -1);
    std::vector<uint8_t> frame(64);
    RecordHeader h{};
    EXPECT_EQ(reader.readNextRecord(frame.data(), frame.size(), &h), Reader::kEndOfPlayList);
}

TEST_F(BankRecords, RecordsComeWithTheirPayloadAndOwner) {
    ASSERT_EQ(writeCard({bankOf({record(V, kBankStart + 1, 250000, 1, 0, "first"),
                                 record(A, kBankStart + 1, 260000, 0, 0, "sound")})})
                  .size(),
              1u);
    ASSERT_EQ(reader.loadBank(42, reader.bankCatalogue()[0], false, false, 0), 0);
    const std::vector<Taken> taken = drainForward(reader);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].payload, "first");
    EXPECT_EQ(+taken[0].header.channel, 1);
    EXPECT_EQ(+taken[0].header.usec, 250000u);
    EXPECT_EQ(taken[1].payload, "sound");
    for (const Taken& t : taken) {
        // Every header carries the owner index passed to loadBank; unary + gives gtest a plain
        // value instead of a reference to the header field.
        EXPECT_EQ(+t.header.owner, 42);
        EXPECT_EQ(+t.header.payloadLength, 5u);
    }
    // The payload follows the 45-byte header of the first record.
    EXPECT_EQ(+taken[0].header.payloadOffset, kFirstRecordOffset + 45);
}

TEST_F(BankRecords, TargetSerialResumesInTheReadingDirection) {
    std::vector<forge::ForgeRecord> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(at(A, 10 + i));
        records.back().serial = 100 + i;
    }
    struct Case {
        bool backward;
        uint64_t target;
        std::vector<uint64_t> serials;
    };
    const Case cases[] = {
        {false, 0, {100, 101, 102, 103, 104, 105}},
        {false, 103, {103, 104, 105}},
        {true, 102, {100, 101, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(loadOne(records, c.backward, c.target), 0);
        std::vector<uint64_t> serials;
        for (const Taken& t : drainForward(reader))
            serials.push_back(+t.header.serial);
        EXPECT_EQ(serials, c.serials);
    }
}

TEST_F(BankRecords, GSensorRecordsFillTheSampleList) {
    struct Case {
        int payloadBytes;
        size_t samples;
    };
    // At most the first 8192 bytes of a record count: 585 samples.
    const Case cases[] = {{9000, 585}, {8192, 585}, {28, 2}, {27, 1}, {13, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payloadBytes);
        QByteArray payload(c.payloadBytes, '\0');
        // The i × 3 pattern makes every byte differ, so a sample taken from the wrong offset would
        // fail the memcmp below.
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 3);
        ASSERT_EQ(loadOne({record(G, kBankStart + 5, 0, 0, 0, payload)}), 0);
        const std::vector<TelemetrySample> samples = reader.gsensorSamples();
        ASSERT_EQ(samples.size(), c.samples);
        if (!samples.empty()) {
            TelemetrySample first;
            std::memcpy(&first, payload.constData(), sizeof first);
            EXPECT_EQ(std::memcmp(&samples[0], &first, sizeof first), 0);
        }
    }
}

struct PrefixCase {
    uint8_t code;
    QByteArray forward;  // stream header in front of a video frame read forward
    QByteArray backward; // ... read backward
};

TEST_F(BankRecords, VideoFramesGetTheStreamHeaderOfTheirResolution) {
    const QByteArray h1080 = hex("0000000167640033acca80780226400000000168ee3112");
    const QByteArray h720 = hex("0000000167640033acca805005b9000000000168ee3112");
    const QByteArray h576 = hex("0000000167640033acca80f01264000000000168ee3112");
    // Codes 12, 13 and 15 share one prefix. Code 0 gets a prefix only when read backward, and
    // codes 1 and 16 get none.
    const PrefixCase cases[] = {
        {12, h1080, h1080}, {13, h1080, h1080}, {15, h1080, h1080}, {14, h720, h720},
        {30, h576, h576},   {0, {}, h720},      {1, {}, {}},        {16, {}, {}},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(int{c.code});
        // Every forward prefix is empty or a whole number of 23-byte units.
        ASSERT_EQ(c.forward.size() % 23, 0);
        const std::vector<forge::ForgeRecord> records = {
            record(V, kBankStart + 1, 0, 0, 0, "frame", c.code),
            record(A, kBankStart + 1, 1, 0, 0, "sound", c.code),
        };
        ASSERT_EQ(loadOne(records), 0);
        const std::vector<Taken> forward = drainForward(reader);
        ASSERT_EQ(forward.size(), 2u);
        EXPECT_EQ(forward[0].payload, c.forward + "frame");
        EXPECT_EQ(forward[1].payload, "sound"); // never a header for other records

        ASSERT_EQ(loadOne(records, true), 0);
        const std::vector<Taken> backward = drainBackward(reader);
        ASSERT_EQ(backward.size(), 1u); // audio is not played backward
        EXPECT_EQ(backward[0].payload, c.backward + "frame");
        EXPECT_TRUE(backward[0].keyFrame);
    }
}

TEST_F(BankRecords, RecordTooBigForTheFrameBufferIsPassedOver) {
    // With code 14 the video frame needs 23 + 10 = 33 bytes of buffer.
    const std::vector<forge::ForgeRecord> records = {
        record(V, kBankStart + 1, 0, 0, 0, "0123456789", 14), // 23 + 10 bytes
        record(A, kBankStart + 2, 0, 0, 0, "abc"),
    };
    ASSERT_EQ(loadOne(records), 0);
    EXPECT_EQ(drainForward(reader, 33).size(), 2u);
    ASSERT_EQ(loadOne(records), 0);
    // A 32-byte buffer cannot hold the video frame, so it is skipped and the audio record still
    // comes out.
    const std::vector<Taken> small = drainForward(reader, 32);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].payload, "abc");
    ASSERT_EQ(loadOne(records), 0);
    RecordHeader h{};
    // With no buffer, both records are passed over and the list ends at once.
    EXPECT_EQ(reader.readNextRecord(nullptr, 0, &h), Reader::kEndOfPlayList);
}
