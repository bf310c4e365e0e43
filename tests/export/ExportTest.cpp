// Exports of forged cards with real encoded media, checked with ffprobe and ffmpeg.
#include "ExportFixture.h"

#include "ExportPaths.h"
#include "MediaOpener.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvex::test {
namespace {

using State = ChannelOutcome::State;

// A forged card's folder and the start time its writer returned, which is the origin of each
// export range.
struct Card {
    QString root;
    int64_t start = 0;
};

// Cards are encoded once for the whole suite: encoding is the slow part.
class Export : public ::testing::Test {
protected:
    // Runs once before the suite; the static cards_ keeps the folder alive until TearDownTestSuite
    // releases it.
    static void SetUpTestSuite() {
        cards_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(cards_->isValid());
        // Two banks of 3 s, 640 x 480 (frames carry their parameter sets), a key frame every
        // 1.5 s.
        bank_.root = cards_->path() + "/bank";
        BankCardShape bank;
        bank.banks = 2;
        // A key frame every 45 frames is one every 1.5 s at 30 fps, so a range starting at second
        // 1 begins on P-frames.
        bank.keyFrameInterval = 45;
        bank_.start = writeEncodedBankCard(bank_.root, bank);
        // 1280 x 720: slices decodable only under the reader's fixed stream header.
        bank720_.root = cards_->path() + "/bank720";
        BankCardShape hd;
        hd.channels = 1;
        hd.secondsPerBank = 2;
        hd.resolution = 14;
        bank720_.start = writeEncodedBankCard(bank720_.root, hd);
        mp4_.root = cards_->path() + "/mp4";
        RecordingCardShape mp4;
        mp4.count = 2;
        // The default shape has two channels of 320 x 240 at 3 s each, so the two recordings cover
        // 6 s.
        mp4_.start = writeEncodedRecordingCard(mp4_.root, mp4);
        // Two MF2 recordings: the export joins them end to end.
        mf2_.root = cards_->path() + "/mf2";
        RecordingCardShape mf2;
        mf2.mf2 = true;
        mf2.count = 2;
        mf2_.start = writeEncodedRecordingCard(mf2_.root, mf2);
    }
    static void TearDownTestSuite() { cards_.reset(); }

    // Each test has its own output folder, so an export never finds another test's files.
    void SetUp() override { ASSERT_TRUE(out.isValid()); }

    // Opens the card in this test's own Reader; the opener's message is printed when it fails.
    void open(const Card& card) {
        const OpenResult opened = openMediaPath(store, card.root);
        ASSERT_TRUE(opened.ok) << opened.message.toStdString();
    }
    // Joins the output folder and the name, giving <out>/clip by default.
    QString base(const QString& name = "clip") const { return exportBasePath(out.path(), name); }

    // The checks every written channel must pass.
    void expectPlayableChannel(const ChannelOutcome& outcome, const QString& codec, int width,
                               int height, int sourceFrames, bool audio) {
        SCOPED_TRACE(outcome.videoPath.toStdString());
        ASSERT_EQ(outcome.state, State::Written);
        const Probe p = probe(outcome.videoPath);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.videoCodec, codec);
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, height);
        EXPECT_EQ(p.videoStreams, 1);
        // The frame count must agree with both the source and the export's own count, so frames
        // lost or repeated anywhere show up.
        EXPECT_EQ(p.decodedVideoFrames, sourceFrames);
        EXPECT_EQ(outcome.videoFrames, sourceFrames);
        EXPECT_EQ(decodeErrors(outcome.videoPath).toStdString(), "");
        // A muxer track never takes the same time twice, not even where two recordings meet.
        EXPECT_EQ(nonIncreasingPackets(outcome.videoPath).toStdString(), "");
        if (audio) {
            EXPECT_EQ(p.audioStreams, 1);
            EXPECT_GT(p.audioPackets, 0);
            EXPECT_GT(outcome.audioFrames, 0);
        } else {
            EXPECT_EQ(p.audioStreams, 0);
        }
    }

    // Built once and shared; tests only read the cards and write only into their own out folder.
    static std::unique_ptr<QTemporaryDir> cards_;
    static Card bank_, bank720_, mp4_, mf2_;
    QTemporaryDir out;
    // A fresh Reader for each test, opened by open() on one of the cards.
    Reader store;
};

std::unique_ptr<QTemporaryDir> Export::cards_;
Card Export::bank_, Export::bank720_, Export::mp4_, Export::mf2_;

// Caption "yyyy/MM/dd HH:mm:ss S KM LON LAT": the numbers after the date.
struct CaptionValues {
    int speed = -1;
    double longitude = 0;
    double latitude = 0;
};
CaptionValues captionValues(const QString& caption) {
    // Anchored at the end of the caption: "… 42 KM 127.012345 37.512345" gives a speed of 42,
    // longitude 127.012345 and latitude 37.512345.
    static const QRegularExpression re(R"((-?\d+) KM (-?\d+\.\d{6}) (-?\d+\.\d{6})$)");
    const QRegularExpressionMatch m = re.match(caption);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toDouble(), m.captured(3).toDouble()};
}

TEST_F(Export, BankCardAllChannelsAcrossTwoBanks) {
    open(bank_);
    ExportRequest q;
    q.base = base();
    q.start = bank_.start;
    // The end second is included: start to start + 5 is six seconds, the whole of two 3 s banks.
    q.end = bank_.start + 5;
    q.channels = {0, 1};
    q.dateTime = q.speed = q.location = true;
    q.audio = true;
    const ExportRun run = runExport(store, q);
    ASSERT_EQ(run.report.channels.size(), 2);
    EXPECT_EQ(run.report.selectedItems, 2);
    // Only channels 0 and 1 exist and were asked for, so no file for channel 2 may appear.
    EXPECT_FALSE(QFile::exists(channelVideoPath(q.base, 2)));
    for (const ChannelOutcome& c : run.report.channels) {
        EXPECT_EQ(c.videoPath, channelVideoPath(q.base, c.channel));
        // 2 banks x 3 s x 30 frames, all of them from the first key frame on.
        EXPECT_EQ(sourceFramesFromKeyFrame(store, q.start, q.end, c.channel), 180);
        expectPlayableChannel(c, "h264", 640, 480, 180, true);
        EXPECT_EQ(probe(c.videoPath).audioCodec, "pcm_s16le");

        ASSERT_EQ(c.subtitlePath, channelSubtitlePath(q.base, c.channel));
        const QStringList captions = samiCaptionTexts(c.subtitlePath);
        ASSERT_EQ(captions.size(), 6) << captions.join('|').toStdString(); // one per second
        EXPECT_TRUE(captions.first().startsWith(
            QDateTime::fromSecsSinceEpoch(bank_.start).toString("yyyy/MM/dd HH:mm:ss")));
        // Every channel sees the drive through Seoul once the GPS has a fix.
        const CaptionValues last = captionValues(captions.last());
        EXPECT_NEAR(last.latitude, 37.5, 0.3) << captions.last().toStdString();
        EXPECT_NEAR(last.longitude, 127.0, 0.3) << captions.last().toStdString();
    }
    ASSERT_FALSE(run.progress.empty());
    // Progress never goes back, begins at 0 and reaches 100.
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_EQ(run.progress.front(), 0);
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_TRUE(run.report.gaps.isEmpty());
    EXPECT_EQ(run.report.outcome(), ExportReport::Outcome::Complete);
}

TEST_F(Export, RangeBeginningWithPFramesStartsAtTheKeyFrame) {
    open(bank_);
    ExportRequest q;
    q.base = base();
    q.start = bank_.start + 1; // frames 30..44 are P-frames, frame 45 (1.5 s) is a key frame
    q.end = bank_.start + 2;
    q.channels = {1};
    q.speed = true;
    const ExportRun run = runExport(store, q);
    ASSERT_EQ(run.report.channels.size(), 1);
    // The count runs from frame 45 (1.5 s) to the end of second 2 (frame 89): 45 frames.
    EXPECT_EQ(sourceFramesFromKeyFrame(store, q.start, q.end, 1), 45);
    expectPlayableChannel(run.report.channels[0], "h264", 640, 480, 45, false);
    // Channel 0 was not asked for, so it gets no file.
    EXPECT_FALSE(QFile::exists(channelVideoPath(q.base, 0)));
    // Video from 1.5 s to 2.97 s: captions for seconds 1 and 2.
    const QStringList captions = samiCaptionTexts(run.report.channels[0].subtitlePath);
    ASSERT_EQ(captions.size(), 2);
    // With only speed chosen, each caption ends with the speed unit and carries no coordinates.
    EXPECT_TRUE(captions[0].endsWith(" KM")) << captions[0].toStdString();
}

TEST_F(Export, WithoutOptionsNoAudioAndNoCaptionFile) {
    open(bank_);
    ExportRequest q;
    q.base = base();
    q.start = bank_.start;
    q.end = bank_.start + 2;
    q.channels = {0};
    const ExportRun run = runExport(store, q);
    ASSERT_EQ(run.report.channels.size(), 1);
    // Seconds 0 to 2 inclusive: 3 s × 30 = 90 frames.
    expectPlayableChannel(run.report.channels[0], "h264", 640, 480, 90, false);
    EXPECT_TRUE(run.report.channels[0].subtitlePath.isEmpty());
    EXPECT_FALSE(QFile::exists(channelSubtitlePath(q.base, 0)));
}

TEST_F(Export, FixedStreamHeaderBankDecodes) {
    open(bank720_);
    ExportRequest q;
    q.base = base();
    q.start = bank720_.start;
    q.end = bank720_.start + 1;
    q.channels = {0};
    q.audio = true;
    const ExportRun run = runExport(store, q);
    ASSERT_EQ(run.report.channels.size(), 1);
    // One channel for 2 s at 30 fps: 60 frames, all decoded at 1280 x 720.
    expectPlayableChannel(run.report.channels[0], "h264", 1280, 720, 60, true);
}

TEST_F(Export, ExistingOutputWithoutOverwriteIsLeftAlone) {
    open(bank_);
    ExportRequest q;
    q.base = base();
    q.start = bank_.start;
    q.end = bank_.start + 1;
    q.channels = {0, 1};
    q.dateTime = true;
    // Puts a file at channel 0's video path before the export starts.
    QFile existing(channelVideoPath(q.base, 0));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("evidence");
    existing.close();

    ExportRun run = runExport(store, q);
    ASSERT_EQ(run.report.channels.size(), 2);
    // Channel 0 is skipped and its file left untouched, while channel 1 is still written together
    // with its caption file.
    EXPECT_EQ(run.report.channels[0].state, State::Skipped);
    EXPECT_EQ(run.report.channels[1].state, State::Written);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("evidence"));
    existing.close();
    EXPECT_FALSE(QFile::exists(channelSubtitlePath(q.base, 0)));
    EXPECT_TRUE(QFile::exists(channelSubtitlePath(q.base, 1)));

    // The same export run again with overwrite replaces the file: 2 s × 30 = 60 frames.
    q.overwrite = true;
    run = runExport(store, q);
    expectPlayableChannel(run.report.channels[0], "h264", 640, 480, 60, false);
}

TEST_F(Export, StoppedExportLeavesNoPartialFiles) {
    open(bank_);
    ExportRequest q;
    q.base = base();
    q.start = bank_.start;
    q.end = bank_.start + 5;
    q.channels = {0, 1};
    q.dateTime = true;
    q.stopAtPercent = 60; // in the second bank
    const ExportRun run = runExport(store, q);
    EXPECT_TRUE(run.report.stopped);
    ASSERT_EQ(run.report.channels.size(), 2);
    for (const ChannelOutcome& c : run.report.channels) {
        // Frames were already written when the stop came, yet every file is removed.
        EXPECT_EQ(c.state, State::Discarded);
        EXPECT_GT(c.videoFrames, 0);
        EXPECT_FALSE(QFile::exists(c.videoPath));
        EXPECT_FALSE(QFile::exists(channelSubtitlePath(q.base, c.channel)));
    }
    // Progress stops short of 100, since the export never ran to the end.
    EXPECT_LT(run.progress.back(), 100);
}

TEST_F(Export, RangeOutsideTheMediaSelectsNothing) {
    open(bank_);
    ExportRequest q;
    q.base = base();
    // The range ends 50 s before the card's media begins.
    q.start = bank_.start - 100;
    q.end = bank_.start - 50;
    q.channels = {0};
    const ExportRun run = runExport(store, q);
    EXPECT_EQ(run.report.selectedItems, 0);
    EXPECT_FALSE(run.report.anyWritten());
    // Neither a file nor a folder is created in the output folder.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

struct RecordingCase {
    const char* name;
    bool mf2;
};

// Runs the same checks on both recording containers through the instantiation at the end.
class ExportRecordings : public Export, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(ExportRecordings, EveryChannelPlaysWithSoundAndCaptions) {
    const Card& card = GetParam().mf2 ? mf2_ : mp4_;
    open(card);
    const int seconds = 6; // two recordings of 3 s
    ExportRequest q;
    q.base = base();
    q.start = card.start;
    q.end = card.start + seconds - 1;
    q.channels = {0, 1, 2}; // channel 2 does not exist: nothing for it
    q.speed = q.location = true;
    q.audio = true;
    const ExportRun run = runExport(store, q);
    ASSERT_EQ(run.report.channels.size(), 3);
    EXPECT_EQ(run.report.channels[2].state, State::NoKeyFrame);
    EXPECT_FALSE(QFile::exists(channelVideoPath(q.base, 2)));
    for (int c = 0; c < 2; ++c) {
        const ChannelOutcome& outcome = run.report.channels[c];
        // 2 recordings × 3 s × 30 = 180 frames.
        const int frames = sourceFramesFromKeyFrame(store, q.start, q.end, c);
        EXPECT_EQ(frames, seconds * 30);
        expectPlayableChannel(outcome, "hevc", 320, 240, frames, true);
        EXPECT_EQ(probe(outcome.videoPath).audioCodec, "aac");
        const QStringList captions = samiCaptionTexts(outcome.subtitlePath);
        ASSERT_EQ(captions.size(), seconds);
        // The stored fixes are turned into degrees and km/h, not printed raw or as zeros.
        const CaptionValues last = captionValues(" " + captions.last());
        EXPECT_NEAR(last.latitude, 37.5, 0.3) << captions.last().toStdString();
        EXPECT_NEAR(last.longitude, 127.0, 0.3) << captions.last().toStdString();
        int moving = 0;
        for (const QString& text : captions)
            moving += captionValues(" " + text).speed > 0;
        EXPECT_GT(moving, 0) << captions.join('|').toStdString();
    }
    // The first three progress values are fixed at 0, 10 and 20 before the rest climb to 100.
    ASSERT_GE(run.progress.size(), 3u);
    EXPECT_EQ(run.progress[0], 0);
    EXPECT_EQ(run.progress[1], 10);
    EXPECT_EQ(run.progress[2], 20);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_EQ(run.progress.back(), 100);
}

// A recording that the catalogue lists but that cannot be read (or only in part) leaves a
// named gap; what can be read is written, and the export counts as partial.
TEST_F(Export, DamagedOrMissingPartsAreNamedGaps) {
    struct Case {
        const char* name;
        bool mf2;
        int keepPercent; // of the middle recording's bytes; -1: the file is gone
        QVector<ExportGap::Cause> causes;
    };
    const Case cases[] = {
        {"missing recording", false, -1, {ExportGap::Cause::Unreadable}},
        {"recording cut short",
         true,
         30,
         {ExportGap::Cause::NoPictures, ExportGap::Cause::Unreadable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        RecordingCardShape shape;
        shape.channels = 1;
        shape.count = 3;
        shape.secondsEach = 6;
        shape.mf2 = c.mf2;
        // Three recordings of 6 s on one channel cover 18 s, and the range end start + 17 is the
        // last of those seconds.
        const int64_t start = writeEncodedRecordingCard(dir.path(), shape);
        Reader card;
        ASSERT_TRUE(openMediaPath(card, dir.path()).ok);
        // The second catalogue entry, from 6 s to 12 s, is the one that gets damaged.
        const QString middle = card.recordingCatalogue().at(1).path;
        if (c.keepPercent < 0) {
            ASSERT_TRUE(QFile::remove(middle));
        } else {
            // Cuts the file to keepPercent of its size, 30 % in the second case.
            ASSERT_TRUE(QFile::resize(middle, QFileInfo(middle).size() * c.keepPercent / 100));
        }
        ExportRequest q;
        q.base = base();
        q.start = start;
        q.end = start + 17;
        q.channels = {0};
        const ExportRun run = runExport(card, q);
        EXPECT_EQ(run.report.outcome(), ExportReport::Outcome::Partial);
        ASSERT_EQ(run.report.gaps.size(), 1);
        const ExportGap& gap = run.report.gaps[0];
        EXPECT_TRUE(c.causes.contains(gap.cause)) << int(gap.cause);
        // The gap names the recording by its file name, not by its full path.
        EXPECT_EQ(gap.item, QFileInfo(middle).fileName());
        // The middle recording runs from 6 s to 12 s; at most its first 30 % was read.
        EXPECT_GE(gap.fromMs, (start + 6) * 1000);
        EXPECT_LE(gap.fromMs, (start + 9) * 1000);
        EXPECT_EQ(gap.toMs, (start + 12) * 1000);
        ASSERT_EQ(run.report.channels.size(), 1);
        EXPECT_EQ(run.report.channels[0].state, State::Written);
        EXPECT_EQ(decodeErrors(run.report.channels[0].videoPath).toStdString(), "");
        // Without this, the next case would find a file at the same path, and with overwrite off
        // its channel would be skipped.
        QFile::remove(run.report.channels[0].videoPath);
    }
}

// Each test name takes the case name, e.g. …/EveryChannelPlaysWithSoundAndCaptions/Mf2.
INSTANTIATE_TEST_SUITE_P(Containers, ExportRecordings,
                         ::testing::Values(RecordingCase{"Mp4TwoRecordings", false},
                                           RecordingCase{"Mf2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex::test
