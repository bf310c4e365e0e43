// Byte-level checks of what the forge writes: index, banks, records, trailers, configuration,
// archives. These tests read the files back by offset only; they never use the reader.
#include "Forge.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <sys/stat.h>

using namespace korvex::forge;

namespace {

// This is 1,048,576 bytes, the bank size in most tests. With it, kMiB - 204800 = 843,776 is where
// a version 2 bank's second header sits.
constexpr uint32_t kMiB = 1u << 20;

// Returns an empty array when the file cannot be opened, so later size assertions fail instead of
// reading a missing file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Copies sizeof(T) bytes at offset in host byte order. A read past the end records a test failure
// and returns a zero-initialised T rather than touching memory outside the buffer.
template <typename T> T at(const QByteArray& b, qint64 offset) {
    T v{};
    EXPECT_LE(offset + qint64(sizeof(T)), b.size());
    if (offset + qint64(sizeof(T)) <= b.size())
        std::memcpy(&v, b.constData() + offset, sizeof(T));
    return v;
}

// Gives the space the file really takes: st_blocks counts 512-byte units, so a sparse file reports
// far less than its apparent size. Returns -1 when stat fails.
qint64 diskBytes(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_blocks) * 512;
}

// Builds a bank at the given file and slot with 60 seconds, two channels and 60 frames per
// channel. The resolution codes 14 and 12 are what the header and record checks expect for
// channels 0 and 1.
ForgeBank bank(int file, int slot, uint32_t serial, int32_t start) {
    ForgeBank b;
    b.file = file;
    b.slot = slot;
    b.serial = serial;
    b.startTime = start;
    b.durationSec = 60;
    b.channels = 2;
    b.channelInfo = 2;
    b.framesPerChannel = 60;
    b.resolution[0] = 14;
    b.resolution[1] = 12;
    return b;
}

// Holds one 45-byte record header as parseRecords reads it. offset is where the header starts in
// the bank, and the payload follows at offset + 45.
struct ParsedRecord {
    uint16_t type;
    uint64_t serial;
    uint32_t length, sec, usec;
    uint8_t frameIndex, rate, resolution, channel;
    qint64 offset;
};

// Walks records from 33,792 until an end record or `limit`.
std::vector<ParsedRecord> parseRecords(const QByteArray& bank, qint64 limit) {
    std::vector<ParsedRecord> out;
    qint64 pos = 33792;
    // Stops when a whole header would cross limit. Each step skips header plus payload, so a huge
    // length ends the walk, and a zero length still moves on by 45 bytes.
    while (pos + 45 <= limit) {
        ParsedRecord r;
        r.offset = pos;
        r.type = at<uint16_t>(bank, pos + 0);
        r.serial = at<uint64_t>(bank, pos + 2);
        r.length = at<uint32_t>(bank, pos + 10);
        r.sec = at<uint32_t>(bank, pos + 14);
        r.usec = at<uint32_t>(bank, pos + 18);
        r.frameIndex = at<uint8_t>(bank, pos + 22);
        r.rate = at<uint8_t>(bank, pos + 23);
        r.resolution = at<uint8_t>(bank, pos + 24);
        r.channel = at<uint8_t>(bank, pos + 25);
        out.push_back(r);
        pos += 45 + r.length;
        // The end record is pushed before the loop breaks, so tests can check that it closes the
        // data.
        if (r.type == 0x8888)
            break;
    }
    return out;
}

} // namespace

// ---- Index file ------------------------------------------------------------------------------

TEST(ForgeIndex, FirstStretchAndSettingsBlock) {
    QTemporaryDir dir;
    BankCardLayout card;
    card.channelCount = 4;
    card.bankSize = kMiB;
    card.slotsPerFile = 2;
    card.fileCount = 3;
    card.banks.push_back(bank(0, 0, 1, 1797057000));
    ASSERT_EQ(writeBankCard(dir.path(), card), 0);
    const QByteArray idx = readAll(dir.path() + "/index.dav");
    // The index is 512,000 bytes followed by the 431-byte settings block checked in
    // SettingsBlockIsKept, giving 512,431.
    ASSERT_EQ(idx.size(), 512431);
    // With fileCount 3 the total media size is 209,715,200 for the first file plus 2,147,483,648
    // for each of the other two. This is the same formula totalMediaSizeForFiles uses.
    EXPECT_EQ(at<uint64_t>(idx, 20), 209715200ull + 2ull * 2147483648ull);
    EXPECT_EQ(at<uint8_t>(idx, 28), 4);
    EXPECT_EQ(at<uint32_t>(idx, 84), kMiB);
    EXPECT_EQ(idx.mid(512000 + 18, 10), QByteArray(10, '\0')); // no marker, no password
    // fileCount 3 creates files 00 to 02, even though only file 0 holds a bank.
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(QFile::exists(dir.path() + QString::asprintf("/%02d.dav", f)));
    EXPECT_FALSE(QFile::exists(dir.path() + "/03.dav"));
}

TEST(ForgeIndex, PasswordMarkerAndStoredForm) {
    QTemporaryDir dir;
    BankCardLayout card;
    card.password = "abc";
    // The index extension changes the index file's name, so it is read back as index.dat.
    card.indexExtension = "dat";
    card.banks.push_back(bank(0, 0, 1, 1000));
    ASSERT_EQ(writeBankCard(dir.path(), card), 0);
    const QByteArray idx = readAll(dir.path() + "/index.dat");
    ASSERT_EQ(idx.size(), 512431);
    // The two-byte marker is written only when a password is set. The password follows at 512,020
    // with each character stored 20 lower.
    EXPECT_EQ(idx.mid(512018, 2), QByteArray("qz"));
    EXPECT_EQ(uint8_t(idx[512020]), uint8_t('a' - 20));
    EXPECT_EQ(uint8_t(idx[512021]), uint8_t('b' - 20));
    EXPECT_EQ(uint8_t(idx[512022]), uint8_t('c' - 20));
    // Three characters fill 512,020 to 512,022, and the rest of the eight-byte field up to 512,027
    // stays zero.
    EXPECT_EQ(idx.mid(512023, 5), QByteArray(5, '\0'));

    EXPECT_EQ(indexPasswordStoredForm("0123456789").size(), 8); // 8 characters at most
    EXPECT_EQ(uint8_t(indexPasswordStoredForm("0123456789")[7]), uint8_t('7' - 20));
    // The subtraction wraps, so a character below 20 comes out near the top of the byte range.
    EXPECT_EQ(uint8_t(indexPasswordStoredForm(QString(QChar(10)))[0]),
              uint8_t(246)); // (10 - 20) mod 256
}

TEST(ForgeIndex, SettingsBlockIsKept) {
    QTemporaryDir dir;
    BankCardLayout card;
    // The block is copied unchanged to offset 512,000, right after the fixed part of the index.
    card.settingsBlock = QByteArray(431, '\x07');
    card.banks.push_back(bank(0, 0, 1, 1000));
    ASSERT_EQ(writeBankCard(dir.path(), card), 0);
    const QByteArray idx = readAll(dir.path() + "/index.dav");
    EXPECT_EQ(idx.mid(512000, 431), QByteArray(431, '\x07'));
}

TEST(ForgeIndex, TotalMediaSizeSetsFileCount) {
    QTemporaryDir dir;
    BankCardLayout card;
    card.totalMediaSize = 32000000000ull; // N = 14: files 00..14
    card.bankSize = kMiB;
    card.slotsPerFile = 1;
    // extensionOfFile overrides the extension of single files, and missingFiles leaves the listed
    // files out entirely.
    card.extensionOfFile[1] = "dat";
    card.missingFiles = {7};
    ASSERT_EQ(writeBankCard(dir.path(), card), 0);
    // The index stores the given total as it is, not the size the file count implies.
    EXPECT_EQ(at<uint64_t>(readAll(dir.path() + "/index.dav"), 20), 32000000000ull);
    EXPECT_TRUE(QFile::exists(dir.path() + "/00.dav"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/01.dav"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/01.dat"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/07.dav"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/14.dav"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/15.dav"));
    // 32,000,000,000 lies between 15 files (30,274,486,272) and 16 files (32,421,969,920), and the
    // card gets the fifteen files 00 to 14.
    EXPECT_EQ(totalMediaSizeForFiles(15), 209715200ull + 14ull * 2147483648ull);
    EXPECT_EQ(totalMediaSizeForFiles(1), 209715200ull);
}

// ---- Bank files ------------------------------------------------------------------------------

TEST(ForgeBankFile, SparseSizeAndHeadersVersion2) {
    QTemporaryDir dir;
    BankCardLayout card;
    card.channelCount = 2;
    card.bankSize = kMiB;
    card.slotsPerFile = 4;
    ForgeBank b = bank(1, 2, 77, 1797057000);
    b.event = true;
    card.banks.push_back(b);
    ASSERT_EQ(writeBankCard(dir.path(), card), 0);

    const QString path = dir.path() + "/01.dav";
    // Each bank file is slotsPerFile times bankSize: four slots of 1 MiB, even though only slot 2
    // is filled.
    ASSERT_EQ(QFileInfo(path).size(), 4 * qint64(kMiB));
    // File 00 holds no bank but is still created at full size.
    EXPECT_EQ(QFileInfo(dir.path() + "/00.dav").size(), 4 * qint64(kMiB));
    EXPECT_LT(diskBytes(path), qint64(kMiB)); // sparse: far less than the 4 MiB apparent size
    EXPECT_LT(diskBytes(dir.path() + "/00.dav"), 64 * 1024);

    const QByteArray file = readAll(path);
    // Slot 2 of file 1 starts at 2 x bankSize inside that file.
    const QByteArray bk = file.mid(2 * kMiB, kMiB);
    // First header.
    EXPECT_EQ(at<uint16_t>(bk, 0), 0x1111);
    EXPECT_EQ(at<uint16_t>(bk, 2), 1 * 4 + 2); // slot number = file * slots + slot
    // The in-use byte is nonzero for a written bank, and zero for one marked emptyFirstHeader.
    EXPECT_NE(at<uint8_t>(bk, 4), 0);
    // The start time is at 23 and the event flag at 27, which is set because b.event is true.
    EXPECT_EQ(at<int32_t>(bk, 23), 1797057000);
    EXPECT_EQ(at<uint8_t>(bk, 27), 1);
    EXPECT_EQ(at<uint32_t>(bk, 32), 77u);
    EXPECT_EQ(at<uint8_t>(bk, 36), 2);
    EXPECT_EQ(bk.mid(48, 4), QByteArray("KVX1"));
    // The version character is '2' unless the bank sets it. It decides where the second header
    // goes.
    EXPECT_EQ(at<uint8_t>(bk, 162), uint8_t('2'));
    EXPECT_EQ(at<uint8_t>(bk, 182), 14);
    EXPECT_EQ(at<uint8_t>(bk, 183), 12);
    // Nothing at the version 1 position.
    EXPECT_EQ(bk.mid(16384, 203), QByteArray(203, '\0'));
    // Second header at bank size - 204800.
    const qint64 h2 = kMiB - 204800;
    EXPECT_EQ(at<uint16_t>(bk, h2 + 0), 0x1111);
    EXPECT_NE(at<uint8_t>(bk, h2 + 4), 0);
    // The second header carries the end time (start plus durationSec, here 60) at 19 and the start
    // time again at 23.
    EXPECT_EQ(at<int32_t>(bk, h2 + 19), 1797057000 + 60);
    EXPECT_EQ(at<int32_t>(bk, h2 + 23), 1797057000);
    EXPECT_EQ(at<uint32_t>(bk, h2 + 32), 77u);
    EXPECT_EQ(bk.mid(h2 + 48, 4), QByteArray("KVX1"));
    EXPECT_EQ(at<uint8_t>(bk, h2 + 182), 14);

    // Data length = bytes from bank start to the end of the last (end) record.
    const uint32_t dataLength = at<uint32_t>(bk, h2 + 7);
    const auto recs = parseRecords(bk, dataLength);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().type, 0x8888);
    EXPECT_EQ(uint32_t(recs.back().offset + 45 + recs.back().length), dataLength);
    // Other slots of the file are empty.
    EXPECT_EQ(file.mid(0, 203), QByteArray(203, '\0'));
}

TEST(ForgeBankFile, RecordsFollowTheFormat) {
    ForgeBank b = bank(0, 0, 5, 1797057000);
    b.framesPerChannel = 65;
    b.durationSec = 13; // 5 frames per second
    // Builds one bank in memory instead of writing a card, so records can be checked without
    // files.
    const QByteArray bk = bankBytes(b, kMiB, 4);
    ASSERT_EQ(bk.size(), int(kMiB));
    const auto recs = parseRecords(bk, at<uint32_t>(bk, kMiB - 204800 + 7));
    int video[2] = {0, 0}, audio = 0, gsensor = 0, gps = 0;
    uint64_t lastTime = 0, lastSerial = 0;
    bool first = true;
    for (const auto& r : recs) {
        // Seconds and microseconds are combined so that one comparison covers both fields.
        const uint64_t t = uint64_t(r.sec) * 1000000 + r.usec;
        EXPECT_GE(t, lastTime) << "record times never go back";
        EXPECT_LT(r.usec, 1000000u);
        if (!first) {
            // Record serials count up by one across all record types.
            EXPECT_EQ(r.serial, lastSerial + 1);
        }
        lastTime = t;
        lastSerial = r.serial;
        first = false;
        const QByteArray payload = bk.mid(r.offset + 45, r.length);
        switch (r.type) {
        case 0x7777:
            ASSERT_LT(r.channel, 2);
            EXPECT_EQ(r.frameIndex, video[r.channel] % 30); // key frame every 30 frames
            EXPECT_EQ(r.resolution, r.channel == 0 ? 14 : 12);
            // Video payloads begin with the four-byte Annex B start code.
            EXPECT_TRUE(payload.startsWith(QByteArray("\0\0\0\1", 4)));
            ++video[r.channel];
            break;
        case 0x7778:
            ++audio;
            EXPECT_GT(r.length, 0u);
            break;
        case 0x7779:
            ++gsensor;
            // A G-sensor record is ten 14-byte samples.
            EXPECT_EQ(r.length % 14, 0u);
            EXPECT_EQ(r.length, 10u * 14u);
            EXPECT_EQ(at<uint32_t>(payload, 0), r.sec); // first sample carries the record time
            break;
        case 0x7780:
            ++gps;
            EXPECT_TRUE(payload.contains("$GPRMC")) << payload.constData();
            EXPECT_TRUE(payload.endsWith("\r\n"));
            break;
        case 0x8888:
            break;
        default:
            ADD_FAILURE() << "unexpected type " << r.type;
        }
    }
    // 65 frames over 13 seconds is 5 frames per second. So each channel has 65 video records, one
    // audio record per frame, G-sensor records at frames 0, 10 ... 60 (7), and one GPS sentence
    // per second (13).
    EXPECT_EQ(video[0], 65);
    EXPECT_EQ(video[1], 65);
    EXPECT_EQ(audio, 65);
    EXPECT_EQ(gsensor, 7); // every 10 frames
    EXPECT_EQ(gps, 13);    // one per second
    EXPECT_EQ(recs.front().sec, 1797057000u);
    // The first record serial is the bank serial times 1,000,000: 5 gives 5,000,000.
    EXPECT_EQ(recs.front().serial, 5u * 1000000u);
}

TEST(ForgeBankFile, Version1EmptyAndMissingHeaders) {
    QTemporaryDir dir;
    BankCardLayout card;
    // Three 256 KiB slots make a 786,432-byte file 00 with the banks side by side.
    card.bankSize = 256 * 1024;
    card.slotsPerFile = 3;
    ForgeBank v1 = bank(0, 0, 1, 100);
    v1.version = '1';
    v1.framesPerChannel = 10;
    ForgeBank empty = bank(0, 1, 2, 200);
    empty.emptyFirstHeader = true;
    empty.version = '1';
    empty.framesPerChannel = 1;
    ForgeBank noSecond = bank(0, 2, 3, 300);
    noSecond.version = '1';
    noSecond.missingSecondHeader = true;
    noSecond.framesPerChannel = 1;
    card.banks = {v1, empty, noSecond};
    ASSERT_EQ(writeBankCard(dir.path(), card), 0);
    const QByteArray f = readAll(dir.path() + "/00.dav");
    ASSERT_EQ(f.size(), 3 * 256 * 1024);
    // Version 1: second header at 16384.
    EXPECT_EQ(at<uint8_t>(f, 162), uint8_t('1'));
    EXPECT_EQ(at<uint16_t>(f, 16384), 0x1111);
    // The version 1 second header at 16,384 holds end time 100 + 60 = 160.
    EXPECT_EQ(at<int32_t>(f, 16384 + 19), 160);
    // Empty bank: check code fine, in-use byte 0.
    const qint64 s1 = 256 * 1024;
    EXPECT_EQ(at<uint16_t>(f, s1), 0x1111);
    // An empty bank keeps the 0x1111 check code but clears the in-use byte.
    EXPECT_EQ(at<uint8_t>(f, s1 + 4), 0);
    // Missing second header: zeros where it would be.
    const qint64 s2 = 2 * 256 * 1024;
    EXPECT_EQ(at<uint16_t>(f, s2), 0x1111);
    // missingSecondHeader leaves zeros at the position of the version 1 second header.
    EXPECT_EQ(f.mid(s2 + 16384, 203), QByteArray(203, '\0'));
}

TEST(ForgeBankFile, ExplicitRecordsAndNoEndRecord) {
    ForgeBank b = bank(0, 0, 9, 1000);
    b.framesPerChannel = 3;
    b.endRecord = false;
    // planRecords returns the records bankBytes would write. With endRecord false the list has no
    // 0x8888 terminator.
    std::vector<ForgeRecord> recs = planRecords(b);
    ASSERT_FALSE(recs.empty());
    EXPECT_NE(recs.back().type, 0x8888);
    ForgeRecord odd;
    odd.type = 0x1234;
    odd.payload = "xyz";
    recs.push_back(odd);
    // Explicit records replace the planned ones, including records of a type the writer does not
    // know.
    b.records = recs;
    const QByteArray bk = bankBytes(b, kMiB);
    const uint32_t len = at<uint32_t>(bk, kMiB - 204800 + 7);
    // With no end record the walk runs up to the data length.
    const auto parsed = parseRecords(bk, len);
    EXPECT_EQ(parsed.size(), recs.size());
    EXPECT_EQ(parsed.back().type, 0x1234);
    // The data length ends right after the 3-byte payload of the last record.
    EXPECT_EQ(uint32_t(parsed.back().offset + 45 + 3), len);
}

TEST(ForgeBankFile, RefusesWhatDoesNotFit) {
    QTemporaryDir dir;
    BankCardLayout card;
    card.bankSize = 300000; // version 2 leaves 61,408 bytes for records
    ForgeBank b = bank(0, 0, 1, 1000);
    // A thousand frames per channel cannot fit in that space, so the writer fails instead of
    // cutting records.
    b.framesPerChannel = 1000;
    card.banks = {b};
    EXPECT_NE(writeBankCard(dir.path(), card), 0);
    card.banks[0].slot = 9; // beyond slotsPerFile
    card.banks[0].framesPerChannel = 1;
    EXPECT_NE(writeBankCard(dir.path(), card), 0);
}

namespace {
// Counts payload requests and returns 7 bytes for video (0x7777) and 3 for anything else, so
// record lengths show which source filled them.
class CountingSource : public PayloadSource {
public:
    int calls = 0;
    QByteArray payload(const PayloadRequest& r) override {
        ++calls;
        return QByteArray(r.type == 0x7777 ? 7 : 3, 'p');
    }
};
} // namespace

TEST(ForgeBankFile, PayloadSourceIsSwappable) {
    auto src = std::make_shared<CountingSource>();
    ForgeBank b = bank(0, 0, 1, 1000);
    b.channels = 1;
    b.framesPerChannel = 4;
    b.gps = b.gsensor = false;
    // The source is passed to bankBytes and replaces the default payload generator.
    const QByteArray bk = bankBytes(b, kMiB, 1, src);
    EXPECT_EQ(src->calls, 8); // 4 video + 4 audio
    const auto recs = parseRecords(bk, at<uint32_t>(bk, kMiB - 204800 + 7));
    // 4 video and 4 audio records plus the end record make 9.
    ASSERT_EQ(recs.size(), 9u);
    // Video comes before audio within a frame, as the first two lengths show.
    EXPECT_EQ(recs[0].length, 7u);
    EXPECT_EQ(recs[1].length, 3u);
    EXPECT_EQ(bk.mid(recs[0].offset + 45, 7), QByteArray(7, 'p'));
}

// ---- Per-recording media ---------------------------------------------------------------------

TEST(ForgeRecordingCard, FileNames) {
    ForgeRecording r;
    r.sequence = 12;
    r.start = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);
    // Sequence 12 is zero-padded to seven digits, and the start time follows in local time.
    // Without other settings the suffix is NDPP------- with an .mp4 extension.
    EXPECT_EQ(recordingFileName(r), "REC_0000012_20261212-153000_NDPP-------.mp4");
    r.mf2 = true;
    r.flags = "E";
    // mf2 switches the extension to .MF2, and flags replace the default suffix.
    EXPECT_EQ(recordingFileName(r), "REC_0000012_20261212-153000_E.MF2");
    // The first 28 characters are prefix, sequence and date-time.
    EXPECT_EQ(recordingFileName(r).left(28), "REC_0000012_20261212-153000_");
}

TEST(ForgeRecordingCard, MarkerConfigAndCurrentTrailer) {
    QTemporaryDir dir;
    RecordingCardLayout card;
    ForgeRecording r;
    r.sequence = 3;
    r.start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    r.channels = 2;
    r.pictures = {QSize(1920, 1080), QSize(1280, 720)};
    r.durationSec = 61;
    r.events = {{7, 0x1122334455667788ull}, {9, 42}};
    card.recordings = {r};
    ASSERT_EQ(writeRecordingCard(dir.path(), card), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/.Velsor.cfg"));
    // The configuration file has a fixed size of 19,136 bytes even when no password is set.
    EXPECT_EQ(QFileInfo(dir.path() + "/Config/DudadIda.cfg").size(), 19136);

    const QString name = "REC_0000003_20260102-030405_NDPP-------.mp4";
    const QByteArray f = readAll(dir.path() + "/record/" + name);
    ASSERT_GE(f.size(), 2048);
    EXPECT_EQ(f.mid(4, 4), QByteArray("ftyp"));
    // The current trailer is the last 2,048 bytes of the file and starts with the full file name.
    const qint64 t = f.size() - 2048;
    EXPECT_EQ(f.mid(t, name.size()), name.toUtf8());
    // After the name come the channel count at 64, width and height per picture from 68, and the
    // duration in seconds at 136. Events follow from 160 as 24-byte entries: a 32-bit value at +0
    // and a 64-bit value at +8.
    EXPECT_EQ(at<int32_t>(f, t + 64), 2);
    EXPECT_EQ(at<uint32_t>(f, t + 68), 1920u);
    EXPECT_EQ(at<uint32_t>(f, t + 72), 1080u);
    EXPECT_EQ(at<uint32_t>(f, t + 76), 1280u);
    EXPECT_EQ(at<uint32_t>(f, t + 80), 720u);
    EXPECT_EQ(at<uint32_t>(f, t + 136), 61u);
    EXPECT_EQ(at<uint32_t>(f, t + 160), 7u);
    EXPECT_EQ(at<uint64_t>(f, t + 168), 0x1122334455667788ull);
    EXPECT_EQ(at<uint32_t>(f, t + 160 + 24), 9u);
    EXPECT_EQ(at<uint64_t>(f, t + 168 + 24), 42ull);
    // The legacy position does not carry the name.
    EXPECT_FALSE(f.mid(f.size() - 1024, 28) == name.left(28).toUtf8());
}

TEST(ForgeRecordingCard, LegacyTrailer) {
    ForgeRecording r;
    r.sequence = 4;
    r.legacyTrailer = true;
    r.durationSec = 61;
    r.channels = 1;
    r.events = {{5, 6}, {7, 8}};
    const QString name = recordingFileName(r);
    const QByteArray f = recordingFileBytes(r);
    // The legacy trailer is the last 1,024 bytes. It also repeats the 28-character name prefix at
    // 936.
    const qint64 t = f.size() - 1024;
    EXPECT_EQ(f.mid(t, name.size()), name.toUtf8());
    EXPECT_EQ(f.mid(t + 936, 28), name.left(28).toUtf8());
    EXPECT_EQ(at<int32_t>(f, t + 64), 1);
    // The legacy trailer stores milliseconds: 61 s gives 61,000.
    EXPECT_EQ(at<uint32_t>(f, t + 136), 61000u); // milliseconds
    EXPECT_EQ(at<uint32_t>(f, t + 160), 5u);
    EXPECT_EQ(at<uint32_t>(f, t + 164), 6u);
    // Legacy events are 12 bytes each: two 32-bit values at 160 and 164, then at 172 and 176.
    EXPECT_EQ(at<uint32_t>(f, t + 172), 7u);
    EXPECT_EQ(at<uint32_t>(f, t + 176), 8u);
    r.rawDuration = 900;
    // rawDuration is written unchanged in place of the converted duration.
    EXPECT_EQ(at<uint32_t>(recordingFileBytes(r), t + 136), 900u);
}

TEST(ForgeRecordingCard, Mf2BodyCorruptTrailerAndSwappableBody) {
    ForgeRecording r;
    r.mf2 = true;
    r.channels = 2;
    const QByteArray f = recordingFileBytes(r);
    EXPECT_EQ(f.left(4), QByteArray("MF2I"));
    // An MF2 body is a 104-byte header followed by one 4,128-byte table per channel: 104 + 8,256 +
    // 2,048-byte trailer = 10,408 bytes.
    EXPECT_EQ(at<uint32_t>(f, 12), 88u);
    EXPECT_EQ(at<uint32_t>(f, 16), 2u * 4128u); // track table size
    EXPECT_EQ(at<uint32_t>(f, 16 + 84), 2u);    // track count
    EXPECT_EQ(f.mid(104, 4), QByteArray("MF2I"));
    EXPECT_EQ(f.mid(108, 4), QByteArray("MF2V"));
    EXPECT_EQ(at<uint32_t>(f, 104 + 20), 1920u);
    EXPECT_EQ(f.size(), 104 + 2 * 4128 + 2048);

    r.corruptTrailer = true;
    const QByteArray c = recordingFileBytes(r);
    // corruptTrailer changes the trailer so the name prefix no longer matches.
    EXPECT_NE(c.mid(c.size() - 2048, 28), recordingFileName(r).left(28).toUtf8());

    struct Body : RecordingBodyWriter {
        QByteArray body(const ForgeRecording&) override { return QByteArray(5000, 'b'); }
    };
    ForgeRecording s;
    s.body = std::make_shared<Body>();
    const QByteArray g = recordingFileBytes(s);
    // A custom body writer replaces the whole body, and the 2,048-byte trailer is still appended.
    EXPECT_EQ(g.size(), 5000 + 2048);
    EXPECT_EQ(g.left(5000), QByteArray(5000, 'b'));
}

TEST(ForgeRecordingCard, ConfigDigestAndPassword) {
    QTemporaryDir dir;
    RecordingCardLayout card;
    card.configPassword = "1234";
    ASSERT_EQ(writeRecordingCard(dir.path(), card), 0);
    EXPECT_TRUE(QDir(dir.path() + "/record").exists());
    const QByteArray cfg = readAll(dir.path() + "/Config/DudadIda.cfg");
    ASSERT_EQ(cfg.size(), 19136);
    const QByteArray block = cfg.left(19008);
    // The MD5 of the first 19,008 bytes is stored as 32 hex characters, then 96 zero bytes: 19,008
    // + 32 + 96 = 19,136.
    EXPECT_EQ(cfg.mid(19008, 32), QCryptographicHash::hash(block, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(cfg.mid(19040, 96), QByteArray(96, '\0'));
    const char key[] = "quindaQUINDAquindaQUINDAquinda";
    // Each password byte from offset 8 is XORed with the matching key byte minus 128.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uint8_t(cfg[8 + i]), uint8_t(uint8_t("1234"[i]) ^ uint8_t(uint8_t(key[i]) - 128)))
            << i;
    // A four-character password leaves the next twelve bytes zero, which fits the 16-byte cap
    // checked below.
    EXPECT_EQ(cfg.mid(12, 12), QByteArray(12, '\0'));
    EXPECT_EQ(QByteArray(kConfigKeyText), QByteArray(key));

    // The third argument set to true spoils the digest, and false stores a correct one.
    const QByteArray bad = configFileBytes(QByteArray(), QString(), true);
    EXPECT_NE(bad.mid(19008, 32),
              QCryptographicHash::hash(bad.left(19008), QCryptographicHash::Md5).toHex());
    const QByteArray good = configFileBytes(QByteArray(), QString(), false);
    EXPECT_EQ(good.mid(19008, 32),
              QCryptographicHash::hash(QByteArray(19008, '\0'), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(configPasswordStoredForm(QString(20, 'a')).size(), 16);
}

TEST(ForgeRecordingCard, OptionalParts) {
    QTemporaryDir dir;
    RecordingCardLayout card;
    // With all three flags off, the writer creates neither the marker, the configuration file nor
    // the record folder.
    card.marker = false;
    card.config = false;
    card.recordFolder = false;
    ASSERT_EQ(writeRecordingCard(dir.path(), card), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + "/.Velsor.cfg"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/Config/DudadIda.cfg"));
    EXPECT_FALSE(QDir(dir.path() + "/record").exists());
}

// ---- Smart-backup archive --------------------------------------------------------------------

TEST(ForgeSmb, LayoutWithPassword) {
    QTemporaryDir dir;
    SmbLayout card;
    card.password = "secret";
    card.bankSize = kMiB;
    card.slotsPerFile = 4;
    for (int i = 0; i < 3; ++i) {
        ForgeBank b = bank(0, i + 1, uint32_t(10 + i), 1797057000 + 60 * i);
        b.framesPerChannel = 30;
        b.event = i == 1;
        card.banks.push_back(b);
    }
    const QString path = dir.path() + "/a.smb";
    ASSERT_EQ(writeSmartBackup(path, card), 0);
    // The archive is a 556-byte header, one 72-byte entry per bank (3 x 72 = 216), then the banks
    // at full size. It is sparse on disk.
    ASSERT_EQ(QFileInfo(path).size(), 556 + 216 + 3 * qint64(kMiB));
    EXPECT_LT(diskBytes(path), qint64(kMiB));
    const QByteArray a = readAll(path);
    EXPECT_EQ(at<uint32_t>(a, 0), 0x1111u);
    EXPECT_EQ(at<uint32_t>(a, 4), 0x2222u);
    EXPECT_EQ(a.mid(8, 512), QByteArray(512, '\0'));
    // The password flag is at 520, and the password follows at 524 with each byte lowered by 20 in
    // a 12-byte field.
    EXPECT_EQ(at<uint32_t>(a, 520), 1u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uint8_t(a[524 + i]), uint8_t("secret"[i] - 20));
    EXPECT_EQ(a.mid(530, 6), QByteArray(6, '\0'));
    EXPECT_EQ(at<uint32_t>(a, 540), 2u);
    EXPECT_EQ(at<uint32_t>(a, 544), 3u);
    EXPECT_EQ(at<uint32_t>(a, 552), kMiB);
    // The header's data length at 548 matches the first bank entry's, as checked after the loop.
    const uint32_t dataLength = at<uint32_t>(a, 548);

    for (int i = 0; i < 3; ++i) {
        // Each entry holds 64-bit start and end times, the serial, the event flag at 53 and the
        // slot number. Its offset is slot x bank size, here (i + 1) x 1 MiB.
        const qint64 rec = 556 + 72 * i;
        EXPECT_EQ(at<int64_t>(a, rec + 32), 1797057000 + 60 * i);
        EXPECT_EQ(at<int64_t>(a, rec + 40), 1797057000 + 60 * i + 60);
        EXPECT_EQ(at<uint32_t>(a, rec + 48), uint32_t(10 + i));
        EXPECT_EQ(at<uint8_t>(a, rec + 52), 2);
        EXPECT_EQ(at<uint8_t>(a, rec + 53), i == 1 ? 1 : 0);
        EXPECT_EQ(at<uint16_t>(a, rec + 54), i + 1);
        EXPECT_EQ(at<uint32_t>(a, rec + 60), kMiB);
        EXPECT_EQ(at<uint64_t>(a, rec + 64), uint64_t(i + 1) * kMiB);

        // Archived banks follow the entries back to back, in the order they were given.
        const qint64 start = 556 + 216 + qint64(i) * kMiB;
        EXPECT_EQ(at<uint16_t>(a, start), 0x1111);
        EXPECT_EQ(at<uint32_t>(a, start + 32), uint32_t(10 + i));
        const qint64 h2 = start + kMiB - 204800;
        EXPECT_EQ(at<uint16_t>(a, h2), 0x1111);
        EXPECT_EQ(at<uint32_t>(a, h2 + 32), uint32_t(10 + i));
        // Each entry's data length matches the one in its bank's second header.
        EXPECT_EQ(at<uint32_t>(a, h2 + 7), at<uint32_t>(a, rec + 56));
        // Each archived bank holds the bytes of the same bank in a bank file.
        EXPECT_EQ(a.mid(start, kMiB), bankBytes(card.banks[size_t(i)], kMiB, 4));
    }
    EXPECT_EQ(dataLength, at<uint32_t>(a, 556 + 56));
}

TEST(ForgeSmb, WithoutPasswordAndLongPassword) {
    QTemporaryDir dir;
    SmbLayout card;
    card.bankSize = 256 * 1024;
    ForgeBank b = bank(0, 0, 1, 1000);
    b.framesPerChannel = 2;
    card.banks = {b};
    ASSERT_EQ(writeSmartBackup(dir.path() + "/p.smb", card), 0);
    const QByteArray a = readAll(dir.path() + "/p.smb");
    // One bank gives 556 + 72 + 262,144 bytes.
    EXPECT_EQ(a.size(), 556 + 72 + 256 * 1024);
    EXPECT_EQ(at<uint32_t>(a, 520), 0u);
    // Without a password the flag is zero and the 12-byte field stays empty.
    EXPECT_EQ(a.mid(524, 12), QByteArray(12, '\0'));

    const QByteArray stored = smbPasswordStoredForm("abcdefghijklmnop");
    ASSERT_EQ(stored.size(), 12); // cut to 12, no terminating zero
    EXPECT_EQ(uint8_t(stored[11]), uint8_t('l' - 20));
    // The shift works on UTF-8 bytes, so é gives two stored bytes, the first of which is 0xC3 -
    // 20.
    EXPECT_EQ(smbPasswordStoredForm(QString::fromUtf8("\xc3\xa9"))[0], char(uint8_t(0xc3 - 20)));
    // An archive with no banks is refused.
    EXPECT_NE(writeSmartBackup(dir.path() + "/e.smb", SmbLayout{}), 0);
}

// ---- Demo and command line -------------------------------------------------------------------

TEST(ForgeDemo, BothKinds) {
    QTemporaryDir dir;
    // Kind 1 writes a bank card and kind 2 a recording card. Any other kind returns nonzero.
    ASSERT_EQ(writeDemoCard(dir.path() + "/k1", 1), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/k1/index.dav"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/k1/00.dav"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/k1/01.dav"));
    ASSERT_EQ(writeDemoCard(dir.path() + "/k2", 2), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/k2/.Velsor.cfg"));
    const QStringList recordings = QDir(dir.path() + "/k2/record").entryList(QDir::Files);
    ASSERT_EQ(recordings.size(), 3);
    // Encoded content, not placeholders: MP4 files with H.265 tracks, an MF2 file with chunks.
    const QByteArray mp4 = readAll(dir.path() + "/k2/record/" + recordings[0]);
    EXPECT_EQ(mp4.mid(4, 4), QByteArray("ftyp"));
    EXPECT_TRUE(mp4.contains("hvcC"));
    EXPECT_GT(mp4.size(), 100000);
    EXPECT_EQ(recordings.filter(".MF2").size(), 1);
    // Only the first 8 MiB of file 00 are searched.
    const QByteArray bank = readAll(dir.path() + "/k1/00.dav").mid(0, 8 << 20);
    EXPECT_GT(bank.count(QByteArray("\0\0\0\1\x65", 5)), 10); // IDR slices
    EXPECT_NE(writeDemoCard(dir.path() + "/k3", 3), 0);
}

namespace {
// Runs the forge program and returns its exit code. A timeout after 60 seconds gives -100 and an
// abnormal exit gives -101. Standard output and error are joined into out.
int runForge(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(KORVEX_FORGE_EXE, args);
    if (!p.waitForFinished(60000))
        return -100;
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
}
} // namespace

TEST(ForgeCommand, HelpAndBadArguments) {
    QByteArray out;
    EXPECT_EQ(runForge({"--help"}, &out), 0);
    for (const char* word : {"bank", "recording", "smb", "demo"})
        EXPECT_TRUE(out.contains(word)) << word;
    EXPECT_NE(runForge({}, &out), 0);
    EXPECT_NE(runForge({"nonsense", "/tmp/x"}, &out), 0);
    EXPECT_TRUE(out.contains("unknown command"));
    EXPECT_NE(runForge({"bank"}, &out), 0);
    EXPECT_NE(runForge({"bank", "/tmp/x", "--banks", "lots"}, &out), 0);
    EXPECT_TRUE(out.contains("--banks"));
    EXPECT_NE(runForge({"recording", "/tmp/x", "--bogus"}, &out), 0);
    // Words, bare numbers, too large rates and negative rates all fail with exit code 2 and the
    // same message.
    for (const char* rate : {"fast", "10", "8G", "-8M"}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(runForge({"recording", "/tmp/x", "--bitrate", rate}, &out), 2);
        EXPECT_TRUE(out.contains("--bitrate must be a rate")) << out.constData();
    }
}

TEST(ForgeCommand, WritesCards) {
    QTemporaryDir dir;
    ASSERT_EQ(runForge({"bank", dir.path() + "/b", "--banks", "3", "--channels", "1", "--bank-size",
                        "1048576", "--frames", "20", "--password", "pw", "--placeholder"}),
              0);
    const QByteArray idx = readAll(dir.path() + "/b/index.dav");
    EXPECT_EQ(idx.mid(512018, 2), QByteArray("qz"));
    // File 00 keeps its full 4 MiB apparent size although only three banks are written.
    EXPECT_EQ(QFileInfo(dir.path() + "/b/00.dav").size(), 4 * qint64(kMiB));
    ASSERT_EQ(runForge({"recording", dir.path() + "/r", "--count", "2", "--legacy", "--mf2",
                        "--placeholder"}),
              0);
    // With --mf2, both recordings are MF2 files.
    EXPECT_EQ(QDir(dir.path() + "/r/record").entryList({"*.MF2"}, QDir::Files).size(), 2);
    ASSERT_EQ(runForge({"smb", dir.path() + "/a.smb", "--banks", "3", "--bank-size", "1048576",
                        "--frames", "10", "--placeholder"}),
              0);
    // This is the same arithmetic as in LayoutWithPassword: header, three 72-byte entries and
    // three 1 MiB banks.
    EXPECT_EQ(QFileInfo(dir.path() + "/a.smb").size(), 556 + 216 + 3 * qint64(kMiB));
    EXPECT_TRUE(QFile::exists(dir.path() + "/r/Config/DudadIda.cfg"));

    // Without --placeholder the content is encoded: the placeholder MP4 body is 40 bytes.
    ASSERT_EQ(runForge({"recording", dir.path() + "/e", "--count", "1", "--channels", "1",
                        "--duration", "1", "--size", "320x240"}),
              0);
    const QStringList encoded = QDir(dir.path() + "/e/record").entryList(QDir::Files);
    ASSERT_EQ(encoded.size(), 1);
    const QByteArray mp4 = readAll(dir.path() + "/e/record/" + encoded[0]);
    EXPECT_TRUE(mp4.contains("hvcC"));
    EXPECT_TRUE(mp4.contains("mdat"));
    // --size needs a width-by-height value, so a word is refused.
    EXPECT_NE(runForge({"recording", dir.path() + "/x", "--size", "wide"}), 0);

    // A bit rate fills the file as a recorder would: two seconds at 1 Mbit/s are about 250 kB
    // of video, where the test pattern above took a few kB per second.
    ASSERT_EQ(runForge({"recording", dir.path() + "/rate", "--count", "1", "--channels", "1",
                        "--duration", "2", "--size", "640x360", "--bitrate", "1M"}),
              0);
    const QStringList rated = QDir(dir.path() + "/rate/record").entryList(QDir::Files);
    ASSERT_EQ(rated.size(), 1);
    const qint64 ratedSize = QFileInfo(dir.path() + "/rate/record/" + rated[0]).size();
    // 2 s at 1 Mbit/s is 250,000 bytes of video, and the range allows for container overhead and
    // encoder variation.
    EXPECT_GT(ratedSize, 175000);
    EXPECT_LT(ratedSize, 400000);
}
