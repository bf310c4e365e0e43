// korvex-tool frames: what playback decodes, checked against ffmpeg decoding the same streams.
#include "Forge.h"
#include "Reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using namespace korvex;

// Outcome of one child process: its exit status and its standard output and error, each decoded as
// UTF-8.
struct ToolResult {
    int exitCode = -1;
    QString out, err;
};

// Standard input is the null device, so a tool that wants to prompt sees end of input at once
// instead of hanging. The wait is up to 300000 ms (five minutes); a timeout only records a test
// failure and still returns whatever the process has written.
ToolResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// One picture as the frames command reports it in JSON. The -1 defaults and the empty md5 are what
// a missing key leaves behind. operator== compares all six fields; std::find and EXPECT_EQ on
// vectors rely on it.
struct Frame {
    int channel = -1;
    qint64 sec = 0, usec = 0;
    int frameIndex = -1;
    int size = -1;
    QString md5;
    bool operator==(const Frame& o) const {
        return channel == o.channel && sec == o.sec && usec == o.usec &&
               frameIndex == o.frameIndex && size == o.size && md5 == o.md5;
    }
};

// Lets gtest print frames that differ. usec is printed without zero padding, so 12 s and 5000 us
// shows as "12.5000".
std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "ch" << f.channel << " " << f.sec << "." << f.usec << " #" << f.frameIndex
              << " size " << f.size << " " << f.md5.toStdString();
}

// Runs "frames ARGS --json" and maps each object of the top-level array to a Frame. sec and usec
// are read as doubles, the JSON number type, and truncated to qint64. If stdout is not an array,
// the returned vector is empty, and the caller's size checks then fail.
std::vector<Frame> framesOf(const QStringList& args) {
    const ToolResult r = run(KORVEX_TOOL_EXE, QStringList{"frames"} + args + QStringList{"--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_TRUE(doc.isArray()) << error.errorString().toStdString();
    std::vector<Frame> frames;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        frames.push_back({o.value("channel").toInt(-1), qint64(o.value("sec").toDouble(-1)),
                          qint64(o.value("usec").toDouble(-1)), o.value("frameIndex").toInt(-1),
                          o.value("size").toInt(-1), o.value("md5").toString()});
    }
    return frames;
}

// Keeps the frames of one channel in their original relative order.
std::vector<Frame> ofChannel(const std::vector<Frame>& frames, int channel) {
    std::vector<Frame> out;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(out),
                 [&](const Frame& f) { return f.channel == channel; });
    return out;
}

// Only the hashes, so whole picture sequences can be compared in one expectation.
std::vector<QString> md5s(const std::vector<Frame>& frames) {
    std::vector<QString> out;
    for (const Frame& f : frames)
        out.push_back(f.md5);
    return out;
}

// Parallel vectors: entry i of each describes the i-th picture ffmpeg output.
struct Reference {
    std::vector<QString> md5;
    std::vector<int> size;
};

// ffmpeg's own decode of `input` (options before -i included), one MD5 per picture of the
// packed planar YUV 4:2:0 output.
Reference ffmpegPictures(const QStringList& input) {
    // The framemd5 muxer writes one line per decoded picture. Raw yuv420p output makes each
    // picture W*H*3/2 bytes, the same count the tool reports; for 320 x 240 that is 115200. "-v
    // error" keeps stderr to real errors.
    const ToolResult r = run("ffmpeg", QStringList{"-v", "error"} + input +
                                           QStringList{"-f", "framemd5", "-c:v", "rawvideo",
                                                       "-pix_fmt", "yuv420p", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    Reference ref;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        // framemd5 header lines start with '#'.
        if (line.startsWith('#'))
            continue;
        // framemd5 columns are stream index, dts, pts, duration, size and hash, so size is field 4
        // and the hash is field 5. Shorter lines are skipped.
        const QStringList fields = line.split(',');
        if (fields.size() < 6)
            continue;
        ref.size.push_back(fields[4].trimmed().toInt());
        ref.md5.push_back(fields[5].trimmed());
    }
    return ref;
}

// Every video frame of bank 0, channel by channel, exactly as the store hands it out (stream
// header in front), written as one Annex-B elementary stream per channel.
std::map<int, QString> bankElementaryStreams(const QString& root, const QString& folder) {
    // The index must be opened and the banks scanned before bank 0 can be loaded from the
    // catalogue.
    Reader reader;
    EXPECT_EQ(reader.openIndex(root), 0);
    EXPECT_GE(reader.scanBanks(root), 1);
    EXPECT_EQ(reader.loadBank(0, reader.bankCatalogue().at(0), false, false, 0), 0);
    std::map<int, QByteArray> streams;
    // 8 MiB, the same as the bank size the test cards are written with; each record is read into
    // this buffer.
    std::vector<uint8_t> frame(8 << 20);
    RecordHeader h{};
    // n is the record's byte count. Records are read until the end-of-playlist marker. Only video
    // payloads are kept, appended per channel in read order, so each file holds its channel's
    // frames in the order playback meets them.
    for (uint32_t n;
         (n = reader.readNextRecord(frame.data(), frame.size(), &h)) != Reader::kEndOfPlayList;)
        if (h.type == kRecordVideo)
            streams[h.channel].append(reinterpret_cast<const char*>(frame.data()), int(n));
    std::map<int, QString> files;
    for (const auto& [channel, bytes] : streams) {
        // The file name is, for example, folder/ch0.h264. Callers still force the format with "-f
        // h264".
        const QString path = QStringLiteral("%1/ch%2.h264").arg(folder).arg(channel);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        files[channel] = path;
    }
    return files;
}

constexpr int kFrames = 45; // key frames at 0 and 30: one whole group and a half
// Start time in seconds since the epoch, shared by the bank cards and the recording card.
constexpr int32_t kStart = 1797000000;

// Bank description without records. Tests that tamper with records call planRecords themselves and
// assign bank.records. code is the per-channel resolution code. The size checks below expect code
// 1 to decode to 320 x 240 and code 2 to 640 x 480.
forge::ForgeBank smallBank(uint8_t code, int channels, int frames) {
    forge::ForgeBank bank;
    bank.serial = 3;
    bank.startTime = kStart;
    bank.durationSec = 2;
    bank.channels = channels;
    bank.channelInfo = uint8_t(channels);
    bank.framesPerChannel = frames;
    for (int c = 0; c < channels; ++c)
        bank.resolution[c] = code;
    return bank;
}

// Writes a one-bank card with 8 MiB banks and encoded payloads, which ffmpeg decodes below.
// Returns writeBankCard's status, which the tests expect to be 0.
int writeBank(const QString& root, const forge::ForgeBank& bank) {
    forge::BankCardLayout card;
    card.bankSize = 8u << 20;
    card.channelCount = uint8_t(bank.channels);
    card.payloads = forge::encodedPayloadSource();
    card.banks = {bank};
    return forge::writeBankCard(root, card);
}

// The suite builds three cards once under one temporary directory, and every test only reads them.
// TearDownTestSuite deletes that directory and the cards with it. Tests that need a changed card
// build it in their own QTemporaryDir.
class FramesTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp_ = new QTemporaryDir;
        // 720p under the fixed stream header, and 640 x 480 with parameter sets in band.
        ASSERT_EQ(writeBank(fixedHeaderRoot(), smallBank(14, 2, kFrames)), 0);
        ASSERT_EQ(writeBank(inBandRoot(), smallBank(2, 2, kFrames)), 0);

        // Two channels with different picture sizes, 320 x 240 and 352 x 288, lasting 2 s. The
        // body writer produces video that ffmpeg can decode straight from the file.
        forge::RecordingCardLayout rec;
        forge::ForgeRecording r;
        r.start = QDateTime::fromSecsSinceEpoch(kStart, Qt::LocalTime);
        r.channels = 2;
        r.pictures = {QSize(320, 240), QSize(352, 288)};
        r.durationSec = 2;
        r.body = forge::encodedBodyWriter();
        rec.recordings.push_back(r);
        ASSERT_EQ(forge::writeRecordingCard(recordingRoot(), rec), 0);
        // Built from the same ForgeRecording the writer used, so it names the file that was just
        // written.
        recordingFile_ = recordingRoot() + "/record/" + forge::recordingFileName(r);
    }
    static void TearDownTestSuite() { delete tmp_; }
    static QString fixedHeaderRoot() { return tmp_->path() + "/fixed"; }
    static QString inBandRoot() { return tmp_->path() + "/inband"; }
    static QString recordingRoot() { return tmp_->path() + "/rec"; }

    // A pointer, because it is created in SetUpTestSuite and must outlive each single test until
    // TearDownTestSuite.
    static QTemporaryDir* tmp_;
    static QString recordingFile_;
};

QTemporaryDir* FramesTool::tmp_ = nullptr;
QString FramesTool::recordingFile_;

TEST_F(FramesTool, BankPicturesEqualFfmpegsDecodeInReadOrder) {
    for (const QString& root : {fixedHeaderRoot(), inBandRoot()}) {
        SCOPED_TRACE(root.toStdString());
        const std::vector<Frame> frames = framesOf({root, "--entry", "0"});
        // Two channels of 45 frames each, so 90 entries.
        ASSERT_EQ(frames.size(), size_t(2 * kFrames));
        // Playback reads the channels interleaved, frame step by frame step.
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].channel, int(i % 2)) << i;
            // Frame indexes restart at the key frame at step 30. For example, i = 61 is channel 1
            // at step 30, so frameIndex is 30 % 30 = 0.
            EXPECT_EQ(frames[i].frameIndex, int(i / 2) % 30) << i;
        }
        QTemporaryDir work;
        const std::map<int, QString> streams = bankElementaryStreams(root, work.path());
        ASSERT_EQ(streams.size(), 2u);
        for (const auto& [channel, path] : streams) {
            SCOPED_TRACE(channel);
            // "-f h264" makes ffmpeg read the file as a raw Annex-B stream, whatever its name.
            const Reference ref = ffmpegPictures({"-f", "h264", "-i", path});
            const std::vector<Frame> mine = ofChannel(frames, channel);
            // Equal hash sequences mean the same pictures in the same order as ffmpeg.
            EXPECT_EQ(md5s(mine), ref.md5);
            // Asserted before the loop so the index into ref.size stays in range.
            ASSERT_EQ(ref.size.size(), mine.size());
            for (size_t i = 0; i < mine.size(); ++i)
                EXPECT_EQ(mine[i].size, ref.size[i]) << i;
            // A moving pattern: no two pictures of a channel alike.
            std::vector<QString> sorted = md5s(mine);
            // After sorting, std::unique returns end() only when no two hashes are equal.
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
        }
    }
}

TEST_F(FramesTool, RecordingPicturesEqualFfmpegsDecodeOfTheFile) {
    const std::vector<Frame> frames = framesOf({recordingFile_, "--entry", "0"});
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        // "0:v:N" selects the file's N-th video stream, which is compared with channel N.
        const Reference ref =
            ffmpegPictures({"-i", recordingFile_, "-map", QStringLiteral("0:v:%1").arg(channel)});
        ASSERT_EQ(ref.md5.size(), 60u); // two seconds at 30 per second
        const std::vector<Frame> mine = ofChannel(frames, channel);
        EXPECT_EQ(md5s(mine), ref.md5);
        // 320*240*3/2 = 115200 bytes for channel 0 and 352*288*3/2 = 152064 bytes for channel 1.
        const int pictureBytes = channel == 0 ? 320 * 240 * 3 / 2 : 352 * 288 * 3 / 2;
        for (const Frame& f : mine)
            EXPECT_EQ(f.size, pictureBytes);
    }
    // Frames leave in capture order, whatever the channel.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i - 1].sec * 1000000 + frames[i - 1].usec,
                  frames[i].sec * 1000000 + frames[i].usec)
            << i;
}

TEST_F(FramesTool, BackwardShowsEachGroupNewestFirst) {
    const std::vector<Frame> forward = framesOf({inBandRoot(), "--entry", "0"});
    const std::vector<Frame> backward = framesOf({inBandRoot(), "--entry", "0", "--backward"});
    size_t missing = 0;
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        std::vector<Frame> reversed = ofChannel(forward, channel);
        std::reverse(reversed.begin(), reversed.end());
        const std::vector<Frame> mine = ofChannel(backward, channel);
        // At least one whole group of 30 must survive backward play.
        ASSERT_GE(mine.size(), 30u);
        // The newer, shorter group first, newest picture first, then the older group.
        EXPECT_EQ(mine.front().frameIndex, kFrames - 1 - 30);
        // Entries 0..14 are that shorter group, newest first, so entry 14 is its key frame with
        // index 0.
        EXPECT_EQ(mine[kFrames - 30 - 1].frameIndex, 0);
        // The same pictures as forward play, in reverse: the backward list may leave out a few
        // of the last records it would merge, never reorder or alter any.
        auto it = reversed.begin();
        for (const Frame& f : mine) {
            it = std::find(it, reversed.end(), f);
            ASSERT_NE(it, reversed.end()) << f;
            ++it;
        }
        missing += reversed.size() - mine.size();
    }
    // Across both channels, at most four frames may be dropped from backward play.
    EXPECT_LE(missing, 4u);
}

// Every expectation is sliced from the full forward list. "channel 1, first three" takes the first
// three of channel 1's frames, so the limit counts after the channel filter. A limit past the end
// returns everything and is not an error.
TEST_F(FramesTool, ChannelAndLimitChooseTheFrames) {
    const std::vector<Frame> all = framesOf({fixedHeaderRoot(), "--entry", "0"});
    ASSERT_EQ(all.size(), size_t(2 * kFrames));
    struct Case {
        const char* name;
        QStringList args;
        std::vector<Frame> expected;
    };
    const std::vector<Frame> one = ofChannel(all, 1);
    const Case cases[] = {
        {"channel 1", {"--channel", "1"}, one},
        {"first five", {"--limit", "5"}, {all.begin(), all.begin() + 5}},
        {"channel 1, first three",
         {"--channel", "1", "--limit", "3"},
         {one.begin(), one.begin() + 3}},
        {"limit beyond the end", {"--limit", "1000"}, all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framesOf(QStringList{fixedHeaderRoot(), "--entry", "0"} + c.args), c.expected)
            << c.name;
}

TEST_F(FramesTool, TextOutputHasOneLinePerFrame) {
    // The text form of the JSON call below, so the same three frames can be compared column by
    // column.
    const ToolResult r = run(KORVEX_TOOL_EXE, {"frames", inBandRoot(), "--entry", "0", "--limit",
                                               "3", "--channel", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One heading line plus one line per frame; SkipEmptyParts ignores a trailing newline.
    ASSERT_EQ(lines.size(), 4); // heading and three frames
    const std::vector<Frame> json =
        framesOf({inBandRoot(), "--entry", "0", "--limit", "3", "--channel", "0"});
    for (int i = 0; i < 3; ++i) {
        // simplified() collapses padding between columns, so each word is one column. The checks
        // use the first word (channel), the second (seconds), the last (hash) and a picture size
        // word anywhere.
        const QStringList words = lines[i + 1].simplified().split(' ');
        ASSERT_GE(words.size(), 7) << lines[i + 1].toStdString();
        EXPECT_EQ(words.first(), "0");
        EXPECT_EQ(words[1].toLongLong(), json[size_t(i)].sec);
        EXPECT_EQ(words.last(), json[size_t(i)].md5);
        EXPECT_TRUE(words.contains("640x480")) << lines[i + 1].toStdString();
    }
}

TEST_F(FramesTool, AFrameWithoutPictureIsListedWithSizeZero) {
    QTemporaryDir dir;
    // One channel of ten frames of resolution code 1.
    forge::ForgeBank bank = smallBank(1, 1, 10);
    bank.records = forge::planRecords(bank, forge::encodedPayloadSource());
    int videoSeen = 0;
    // Only video records are counted, so the sixth video record, frame index 5, gets the bytes
    // that carry no NAL unit.
    for (forge::ForgeRecord& r : bank.records)
        if (r.type == kRecordVideo && ++videoSeen == 6)
            r.payload = QByteArray(64, '\0'); // no NAL unit at all
    ASSERT_EQ(writeBank(dir.path(), bank), 0);

    const ToolResult r = run(KORVEX_TOOL_EXE, {"frames", dir.path(), "--entry", "0", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The tool still exits 0 and reports the count of picture-less frames on stderr.
    EXPECT_TRUE(r.err.contains("1 of 10 frames gave no picture")) << r.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const QJsonObject o = list[i].toObject();
        EXPECT_EQ(o.value("frameIndex").toInt(), i);
        // The picture-less frame keeps its place with size 0 and an empty hash. Every other frame
        // is 320*240*3/2 bytes with a 32-character MD5 hex digest.
        if (i == 5) {
            EXPECT_EQ(o.value("size").toInt(), 0);
            EXPECT_EQ(o.value("md5").toString(), "");
        } else {
            EXPECT_EQ(o.value("size").toInt(), 320 * 240 * 3 / 2) << i;
            EXPECT_EQ(o.value("md5").toString().size(), 32) << i;
        }
    }
}

TEST_F(FramesTool, ALimitStopsAfterAFirstFrameWithoutPicture) {
    QTemporaryDir dir;
    // 150 frames over 10 s, far more than the limit below asks for.
    forge::ForgeBank bank = smallBank(1, 1, 150);
    bank.durationSec = 10;
    bank.records = forge::planRecords(bank, forge::encodedPayloadSource());
    for (forge::ForgeRecord& r : bank.records)
        if (r.type == kRecordVideo) {
            // Only the first video record, the key frame, is replaced; the break leaves all later
            // records intact.
            r.payload = QByteArray(64, '\0'); // the key frame gives no picture
            break;
        }
    ASSERT_EQ(writeBank(dir.path(), bank), 0);

    // The first frame is settled once later ones have come out, not at the end of the entry.
    const ToolResult r =
        run(KORVEX_TOOL_EXE, {"frames", dir.path(), "--entry", "0", "--limit", "3", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // With --limit 3 the output is exactly frames 0, 1 and 2, the first of them without a picture.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject().value("size").toInt(), 0);
    EXPECT_EQ(list[0].toObject().value("frameIndex").toInt(), 0);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(list[i].toObject().value("frameIndex").toInt(), i);
}

TEST_F(FramesTool, AnEntryWithoutVideoExitsWithItsOwnStatus) {
    QTemporaryDir dir;
    forge::ForgeBank bank = smallBank(1, 1, 10);
    // Placeholder payloads suffice here because every video record is removed before writing.
    bank.records = forge::planRecords(bank, forge::placeholderPayloadSource());
    bank.records.erase(
        std::remove_if(bank.records.begin(), bank.records.end(),
                       [](const forge::ForgeRecord& r) { return r.type == kRecordVideo; }),
        bank.records.end());
    ASSERT_EQ(writeBank(dir.path(), bank), 0);
    const ToolResult r = run(KORVEX_TOOL_EXE, {"frames", dir.path(), "--entry", "0"});
    // Exit status 4 is distinct from the 1 and 2 used for the failures in
    // BadInputFailsWithOneLine.
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("entry 0 has no video frame to decode")) << r.err.toStdString();
}

TEST_F(FramesTool, AProtectedCardOpensWithItsPassword) {
    QTemporaryDir dir;
    forge::BankCardLayout card;
    card.bankSize = 8u << 20;
    card.password = "pin";
    card.payloads = forge::encodedPayloadSource();
    card.banks = {smallBank(1, 1, 5)};
    ASSERT_EQ(forge::writeBankCard(dir.path(), card), 0);

    // The right password decodes all five 320 x 240 pictures.
    const std::vector<Frame> frames = framesOf({dir.path(), "--entry", "0", "--password", "pin"});
    ASSERT_EQ(frames.size(), 5u);
    for (const Frame& f : frames)
        EXPECT_EQ(f.size, 320 * 240 * 3 / 2);
    // A wrong password is refused. With no password and stdin on the null device there is no one
    // to prompt, so the tool names both ways to give one. Both cases exit 1 and write nothing to
    // stdout.
    const std::pair<QStringList, QString> refusals[] = {
        {{"--password", "pun"}, "password refused"},
        {{}, "give it with --password TEXT, or with --password-stdin"}, // nobody to ask
    };
    for (const auto& [refused, says] : refusals) {
        const ToolResult r =
            run(KORVEX_TOOL_EXE, QStringList{"frames", dir.path(), "--entry", "0"} + refused);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// Each case runs twice, with and without --json. Either way, stderr is exactly one line and stdout
// is empty. Argument errors exit 2; an entry, channel or path the media lacks exits 1.
TEST_F(FramesTool, BadInputFailsWithOneLine) {
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString message;
    };
    const QString bank = inBandRoot();
    // An existing but empty directory stands for a path that is not media; the message must name
    // the path.
    const QTemporaryDir empty;
    const Case cases[] = {
        {"no entry", {bank}, 2, "--entry N is required"},
        {"entry out of range", {bank, "--entry", "7"}, 1, "entry 7 does not exist"},
        {"channel out of range",
         {bank, "--entry", "0", "--channel", "2"},
         1,
         "channel 2 does not exist"},
        {"channel not a number", {bank, "--entry", "0", "--channel", "one"}, 2, "--channel"},
        {"zero limit", {bank, "--entry", "0", "--limit", "0"}, 2, "--limit"},
        {"not media", {empty.path(), "--entry", "0"}, 1, empty.path()},
        {"two paths", {bank, bank, "--entry", "0"}, 2, "one PATH"},
        {"unknown option", {bank, "--entry", "0", "--fast"}, 2, "unknown option --fast"},
    };
    for (const Case& c : cases) {
        for (const QStringList& extra : {QStringList{}, QStringList{"--json"}}) {
            const ToolResult r = run(KORVEX_TOOL_EXE, QStringList{"frames"} + c.args + extra);
            EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << c.name << ": " << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << c.name;
        }
    }
}

} // namespace
