// The three threads together on forged cards: order, content and pacing of the pictures, the
// fast, reverse and single-step modes, seeks and running on from one unit into the next.
#include "BackwardList.h"
#include "Forge.h"
#include "SessionDriving.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace korvex;
using namespace korvex::test;

namespace {

constexpr int32_t kStart = 1797057000; // 2026-12-12 06:30:00 UTC

// A bank card of `banks` banks of `seconds` seconds each, `channels` channels at 30 fps.
void writeBanks(const QString& root, int banks, int seconds, int channels, uint8_t code = 1,
                bool audio = true) {
    forge::BankCardLayout card;
    card.channelCount = static_cast<uint8_t>(channels);
    card.bankSize = 4 << 20;
    card.payloads = forge::encodedPayloadSource();
    for (int b = 0; b < banks; ++b) {
        forge::ForgeBank bank;
        bank.slot = b;
        bank.serial = static_cast<uint32_t>(b + 1);
        bank.startTime = kStart + b * seconds;
        bank.durationSec = seconds;
        bank.channels = channels;
        bank.framesPerChannel = seconds * 30;
        bank.keyFrameInterval = 30;
        bank.audio = audio;
        for (int c = 0; c < channels; ++c)
            bank.resolution[c] = code;
        card.banks.push_back(bank);
    }
    ASSERT_EQ(forge::writeBankCard(root, card), 0);
}

void writeRecordings(const QString& root, int count, int seconds) {
    forge::RecordingCardLayout card;
    for (int i = 0; i < count; ++i) {
        forge::ForgeRecording r;
        r.sequence = static_cast<uint32_t>(i + 1);
        r.start = QDateTime::fromSecsSinceEpoch(kStart + i * seconds);
        r.durationSec = static_cast<uint32_t>(seconds);
        r.channels = 1;
        r.pictures = {QSize(320, 240)};
        r.body = forge::encodedBodyWriter();
        card.recordings.push_back(r);
    }
    ASSERT_EQ(forge::writeRecordingCard(root, card), 0);
}

void openBanks(Reader& store, const QString& root) {
    store.setMediaKind(kBankMedia);
    ASSERT_EQ(store.openIndex(root), 0);
    ASSERT_GT(store.scanBanks(root), 0);
}

void openRecordings(Reader& store, const QString& root) {
    store.setMediaKind(kRecordingMedia);
    store.openConfig(root);
    ASSERT_GT(store.openRecordFolder(root), 0);
}

ChannelTable tableOf(const Reader& store) {
    return channelTableOf(store);
}

// Every picture of `run` is the reference picture of its channel and time, and each channel's
// pictures follow the reference order without gaps from where they start.
void expectReferencePictures(const std::vector<Shown>& run, const ReferenceUnit& ref, int channel) {
    const std::vector<ReferencePicture>& pictures = ref.pictures.at(channel);
    ASSERT_FALSE(run.empty());
    auto at = std::find_if(pictures.begin(), pictures.end(), [&](const ReferencePicture& p) {
        return p.timeMs == run.front().timeMs();
    });
    ASSERT_NE(at, pictures.end()) << "first picture not in the reference";
    for (const Shown& s : run) {
        ASSERT_NE(at, pictures.end()) << "more pictures than the reference";
        EXPECT_EQ(s.timeMs(), at->timeMs);
        EXPECT_EQ(s.md5, at->md5) << "picture at " << s.timeMs();
        EXPECT_EQ(s.width, at->width);
        EXPECT_EQ(s.height, at->height);
        ++at;
    }
}

// Every picture of `run` is the reference picture of its channel and time (gaps allowed).
void expectPicturesOfReference(const std::vector<Shown>& run, const ReferenceUnit& ref,
                               int channel) {
    const std::vector<ReferencePicture>& pictures = ref.pictures.at(channel);
    for (const Shown& s : run) {
        auto at = std::find_if(pictures.begin(), pictures.end(),
                               [&](const ReferencePicture& p) { return p.timeMs == s.timeMs(); });
        ASSERT_NE(at, pictures.end()) << "no reference picture at " << s.timeMs();
        EXPECT_EQ(s.md5, at->md5) << "picture at " << s.timeMs();
    }
}

// Video records of `channel` that backward play reads from the unit.
size_t backwardPictures(const ReferenceUnit& ref, int channel) {
    size_t n = 0;
    for (uint32_t position : buildBackwardList(ref.records)) {
        const RecordHeader& h = ref.records[position];
        n += h.type == kRecordVideo && h.channel == channel ? 1 : 0;
    }
    return n;
}

std::vector<Shown> ofOwner(const std::vector<Shown>& run, int owner) {
    std::vector<Shown> out;
    for (const Shown& s : run)
        if (s.header.owner == owner)
            out.push_back(s);
    return out;
}

class PlaybackTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    Reader store;
    Reader referenceStore;
};

} // namespace

TEST_F(PlaybackTest, ForwardPicturesAreLibavcodecsInCaptureOrder) {
    struct Case {
        const char* name;
        int kind;
        uint8_t code;
        int channels;
    } cases[] = {
        {"bank media, own parameter sets", kBankMedia, 1, 2},
        {"bank media, fixed stream header", kBankMedia, 14, 1},
        {"per-recording media", kRecordingMedia, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Reader s, r;
        if (c.kind == kBankMedia) {
            writeBanks(dir.path(), 1, 2, c.channels, c.code, false);
            openBanks(s, dir.path());
            openBanks(r, dir.path());
        } else {
            writeRecordings(dir.path(), 1, 2);
            openRecordings(s, dir.path());
            openRecordings(r, dir.path());
            // The window's table for per-recording media is what the file says.
            s.loadRecording(0, s.recordingCatalogue()[0], false, false, 0);
        }
        const ReferenceUnit ref = referenceOf(r, 0);
        PlayedCard rig(s);
        rig.session.playEntry(0);
        // The whole unit, plus a little of its repetition: the decoders' last pictures only
        // come out when more frames follow.
        ASSERT_TRUE(runUntil([&] {
            for (int ch = 0; ch < c.channels; ++ch)
                if (ofOwner(rig.collector.ofChannel(ch), 0).size() < ref.pictures.at(ch).size() + 5)
                    return false;
            return true;
        }));
        rig.session.stopAll();
        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const std::vector<Shown> run = rig.collector.ofChannel(ch);
            std::vector<Shown> first(run.begin(), run.begin() + ref.pictures.at(ch).size());
            EXPECT_EQ(first.front().timeMs(), ref.pictures.at(ch).front().timeMs);
            expectReferencePictures(first, ref, ch);
        }
    }
}

TEST_F(PlaybackTest, PacingFollowsTheSpeedFactor) {
    writeBanks(tmp.path(), 1, 4, 2, 1, false);
    openBanks(store, tmp.path());
    for (float factor : {0.5f, 1.0f, 1.5f}) {
        SCOPED_TRACE(factor);
        PlayedCard rig(store);
        rig.session.playEntry(0);
        ASSERT_TRUE(runUntil([&] { return !rig.collector.shown.empty(); }));
        rig.session.setSpeedFactor(factor);
        const size_t from = rig.collector.shown.size() + 8; // after the change has settled
        ASSERT_TRUE(runUntil([&] { return rig.collector.ofChannel(0).size() >= from / 2 + 50; }));
        rig.session.stopAll();
        std::vector<Shown> run = rig.collector.ofChannel(0, from);
        run.resize(40);
        // One-sided: a busy machine can only show them slower.
        EXPECT_LE(pace(run), factor * 1.15);
        EXPECT_GT(pace(run), 0.0);
    }
}

TEST_F(PlaybackTest, FastForwardShowsEvenFramesAtThreeTimesThePace) {
    writeBanks(tmp.path(), 1, 6, 2, 1, false);
    openBanks(store, tmp.path());
    PlayedCard rig(store);
    rig.session.playEntry(0);
    ASSERT_TRUE(runUntil([&] { return rig.collector.shown.size() >= 4; }));
    rig.session.fastForward();
    runFor(100);
    const size_t from = rig.collector.shown.size();
    ASSERT_TRUE(runUntil([&] { return rig.collector.shown.size() >= from + 60; }));
    rig.session.stopAll();
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<Shown> run = rig.collector.ofChannel(ch, from);
        ASSERT_GE(run.size(), 25u);
        for (const Shown& s : run)
            EXPECT_EQ(s.header.frameIndex % 2, 0) << s.timeMs();
        for (size_t i = 1; i < run.size(); ++i)
            EXPECT_GT(run[i].timeMs(), run[i - 1].timeMs());
        EXPECT_LE(pace(run), 3.5);
        EXPECT_GT(pace(run), 0.0);
    }
}

TEST_F(PlaybackTest, ReverseShowsGroupsBackwardsWithoutSound) {
    writeBanks(tmp.path(), 1, 4, 2, 1, true);
    openBanks(store, tmp.path());
    openBanks(referenceStore, tmp.path());
    const ReferenceUnit ref = referenceOf(referenceStore, 0);
    struct Case {
        bool fast;
        double pace;
    } cases[] = {{false, 0.8}, {true, 2.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fast);
        PlayedCard rig(store);
        rig.session.playEntryBackward(0);
        if (c.fast)
            rig.session.fastBackward();
        bool audioQueued = false;
        // Four groups of 30, all that backward reading lists: the oldest has no older key
        // frame to close it, so it leaves when reading has reached the first record.
        ASSERT_TRUE(runUntil([&] {
            audioQueued = audioQueued || !rig.session.readThread().audioQueue().empty();
            return rig.collector.ofChannel(0).size() >= backwardPictures(ref, 0) &&
                   rig.collector.ofChannel(1).size() >= backwardPictures(ref, 1);
        }));
        runFor(300);
        rig.session.stopAll();
        EXPECT_FALSE(audioQueued);
        EXPECT_TRUE(rig.session.renderThread().isAudioPaused());
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            const std::vector<Shown> run = rig.collector.ofChannel(ch);
            EXPECT_EQ(run.size(), backwardPictures(ref, ch));
            EXPECT_GT(run.size(), 90u) << "more than the three newest groups";
            for (size_t i = 1; i < run.size(); ++i)
                EXPECT_LT(run[i].timeMs(), run[i - 1].timeMs());
            EXPECT_EQ(run.back().timeMs(), ref.pictures.at(ch).front().timeMs)
                << "the first picture of the unit is shown last";
            // The newest three groups whole, newest first.
            std::vector<Shown> forward(run.rbegin(), run.rend());
            std::vector<Shown> newest(forward.end() - 90, forward.end());
            expectReferencePictures(newest, ref, ch);
            expectPicturesOfReference(forward, ref, ch);
            // Capture times run backwards, never faster than the mode's pace (a busy machine
            // can only make them slower).
            std::vector<Shown> paced(run.begin() + 5, run.end());
            EXPECT_LE(-pace(paced), c.pace * 1.15);
            EXPECT_GT(-pace(paced), 0.0);
        }
    }
}

TEST_F(PlaybackTest, StepsShowOnePicturePerChannelThenPause) {
    writeBanks(tmp.path(), 1, 4, 2, 1, false);
    openBanks(store, tmp.path());
    PlayedCard rig(store);
    rig.session.playEntry(0);
    // Into the third group of pictures, so reading backwards has groups to go back through.
    ASSERT_TRUE(runUntil([&] { return rig.collector.ofChannel(0).size() >= 70; }));
    rig.session.pause();
    runFor(300);
    size_t before = rig.collector.shown.size();
    const int64_t lastShown = rig.collector.shown.back().timeMs();

    rig.session.stepForward();
    ASSERT_TRUE(runUntil([&] { return rig.collector.shown.size() >= before + 2; }));
    runFor(300);
    ASSERT_EQ(rig.collector.shown.size(), before + 2);
    EXPECT_EQ(rig.session.renderThread().playMode(), player::kModeForward);
    EXPECT_TRUE(rig.session.renderThread().isPaused());
    std::set<int> channels;
    for (size_t i = before; i < before + 2; ++i) {
        channels.insert(rig.collector.shown[i].header.channel);
        EXPECT_GT(rig.collector.shown[i].timeMs(), lastShown);
    }
    EXPECT_EQ(channels, (std::set<int>{0, 1}));

    // Backwards: reading restarts backwards from the last key frame shown, then one step.
    const RecordHeader key = rig.session.renderThread().lastKeyFrameHeader();
    before = rig.collector.shown.size();
    rig.session.stepBackward();
    ASSERT_TRUE(runUntil([&] { return rig.collector.shown.size() >= before + 1; }));
    runFor(300);
    // Channel 0's picture, and channel 1's only when it is not earlier than channel 0's (reading
    // resumed at channel 0's key frame, so channel 1's frame of that instant was not read).
    const std::vector<Shown> stepped = rig.collector.ofChannel(0, before);
    ASSERT_EQ(stepped.size(), 1u);
    EXPECT_EQ(stepped.front().timeMs(), int64_t{key.sec} * 1000 + key.usec / 1000);
    for (const Shown& s : rig.collector.ofChannel(1, before))
        EXPECT_GE(s.timeMs(), stepped.front().timeMs());
    EXPECT_LE(rig.collector.ofChannel(1, before).size(), 1u);
    EXPECT_EQ(rig.session.renderThread().playMode(), player::kModeReverse);
    EXPECT_TRUE(rig.session.renderThread().isPaused());
}

TEST_F(PlaybackTest, SeekRestartsAtTheStoresKeyFrame) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"bank", kBankMedia}, {"recording", kRecordingMedia}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Reader s, r;
        if (c.kind == kBankMedia) {
            writeBanks(dir.path(), 1, 6, 1, 1, false);
            openBanks(s, dir.path());
            openBanks(r, dir.path());
        } else {
            writeRecordings(dir.path(), 1, 6);
            openRecordings(s, dir.path());
            openRecordings(r, dir.path());
            s.loadRecording(0, s.recordingCatalogue()[0], false, false, 0);
        }
        const ReferenceUnit ref = referenceOf(r, 0);
        PlayedCard rig(s);
        rig.session.playEntry(0);
        ASSERT_TRUE(runUntil([&] { return rig.collector.shown.size() >= 10; }));
        // Into the middle: the first record of second 3 is not a key frame's neighbour, so
        // the store steps back to the key frame before it.
        const int64_t target = int64_t{ref.records.front().sec} + 3;
        int64_t expectedKey = 0;
        for (const RecordHeader& h : ref.records)
            if (h.type == kRecordVideo && h.channel == 0 && h.frameIndex == 0 &&
                int64_t{h.sec} <= target)
                expectedKey = int64_t{h.sec} * 1000 + h.usec / 1000;
        rig.session.seekTo(0, target);
        EXPECT_EQ(rig.session.decodeThread().queueSize(0), 0);
        const size_t from = rig.collector.shown.size();
        ASSERT_TRUE(runUntil([&] { return rig.collector.shown.size() >= from + 20; }));
        rig.session.stopAll();
        std::vector<Shown> after = rig.collector.ofChannel(0, from);
        // At most the picture being presented at the moment of the seek is from before it.
        if (after.front().timeMs() != expectedKey)
            after.erase(after.begin());
        ASSERT_EQ(after.front().timeMs(), expectedKey);
        expectReferencePictures(after, ref, 0);
    }
}

TEST_F(PlaybackTest, ContinuesIntoTheNextUnitAndWrapsAfterTheLast) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"banks", kBankMedia}, {"recordings", kRecordingMedia}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Reader s;
        if (c.kind == kBankMedia) {
            writeBanks(dir.path(), 2, 1, 1, 1, false);
            openBanks(s, dir.path());
        } else {
            writeRecordings(dir.path(), 2, 1);
            openRecordings(s, dir.path());
            s.loadRecording(0, s.recordingCatalogue()[0], false, false, 0);
        }
        LogCapture log;
        PlayedCard rig(s);
        const int rebuilds = rig.host.rebuilds;
        rig.session.playEntry(0);
        // Owner sequence 0, 1, then 0 again.
        auto owners = [&] {
            std::vector<int> seq;
            for (const Shown& sh : rig.collector.ofChannel(0))
                if (seq.empty() || seq.back() != sh.header.owner)
                    seq.push_back(sh.header.owner);
            return seq;
        };
        ASSERT_TRUE(runUntil([&] { return owners().size() >= 3; }));
        rig.session.stopAll();
        EXPECT_EQ(owners(), (std::vector<int>{0, 1, 0}));
        EXPECT_TRUE(log.contains("Play end!!!!!!!"));
        const std::vector<Shown> run = rig.collector.ofChannel(0);
        const std::vector<Shown> second = ofOwner(run, 1);
        EXPECT_GE(second.size(), 25u);
        for (size_t i = 1; i < second.size(); ++i)
            EXPECT_GT(second[i].timeMs(), second[i - 1].timeMs());
        EXPECT_EQ(rig.host.rebuilds, rebuilds); // same channels throughout
    }
}

// The user's case: several channels playing, one channel shown alone, back to the grid. The
// channel shown alone and those hidden must stay at the same place in the recording, so every
// pane shows the same instant as channel 0 afterwards, and the clock keeps to 1x throughout.
TEST_F(PlaybackTest, ChannelsStayInStepThroughSinglePaneViews) {
    constexpr int64_t kInterval = 34; // one picture at 30 per second, rounded up
    for (int channels : {4, 8}) {
        SCOPED_TRACE(channels);
        QTemporaryDir dir;
        {
            forge::BankCardLayout card;
            card.channelCount = static_cast<uint8_t>(channels);
            card.bankSize = 8 << 20;
            card.payloads = forge::encodedPayloadSource();
            forge::ForgeBank bank;
            bank.serial = 1;
            bank.startTime = kStart;
            bank.durationSec = 20;
            bank.channels = channels;
            bank.framesPerChannel = 20 * 30;
            bank.keyFrameInterval = 10;
            bank.audio = false;
            for (int c = 0; c < channels; ++c)
                bank.resolution[c] = 1;
            card.banks.push_back(bank);
            ASSERT_EQ(forge::writeBankCard(dir.path(), card), 0);
        }
        Reader s;
        openBanks(s, dir.path());
        PlayedCard rig(s);
        const int grid = channels == 4 ? 2 : 3;
        rig.session.setPaneLayout(grid, 0);
        rig.session.playEntry(0);
        ASSERT_TRUE(runUntil([&] { return rig.collector.ofChannel(channels - 1).size() >= 5; }));

        for (int alone = 1; alone < channels; ++alone) {
            SCOPED_TRACE(alone + 1);
            rig.session.setPaneLayout(0, alone);
            size_t from = rig.collector.shown.size();
            ASSERT_TRUE(
                runUntil([&] { return rig.collector.ofChannel(alone, from).size() >= 30; }));
            // Alone, the channel plays at 1x: over a stretch of wall time its capture time
            // advances no faster than half as much again.
            const std::vector<Shown> single = rig.collector.ofChannel(alone, from);
            EXPECT_LE(pace(single), 1.5);
            // The hidden channels show at most what was decoded before the switch (the
            // decode queue holds eleven pictures), not a second of pictures as the shown one.
            for (int c = 0; c < channels; ++c)
                if (c != alone)
                    EXPECT_LE(rig.collector.ofChannel(c, from).size(), 12u)
                        << "channel " << c + 1 << " is hidden and not decoded";

            rig.session.setPaneLayout(grid, 0);
            from = rig.collector.shown.size();
            ASSERT_TRUE(runUntil([&] {
                for (int c = 0; c < channels; ++c)
                    if (rig.collector.ofChannel(c, from).size() < 8)
                        return false;
                return true;
            }));
            // Every picture of another channel shown after the return belongs to the instant of
            // a picture of channel 0 shown next to it (the one before or the one after: a busy
            // machine may present a channel a pass late), within one picture interval.
            std::vector<std::pair<size_t, int64_t>> channel0;
            for (size_t i = from; i < rig.collector.shown.size(); ++i)
                if (rig.collector.shown[i].header.channel == 0)
                    channel0.emplace_back(i, rig.collector.shown[i].timeMs());
            int checked = 0;
            for (size_t i = from; i < rig.collector.shown.size(); ++i) {
                const Shown& p = rig.collector.shown[i];
                if (p.header.channel == 0)
                    continue;
                const auto after = std::upper_bound(
                    channel0.begin(), channel0.end(), i,
                    [](size_t at, const std::pair<size_t, int64_t>& c) { return at < c.first; });
                int64_t nearest = INT64_MAX;
                if (after != channel0.end())
                    nearest = std::llabs(p.timeMs() - after->second);
                if (after != channel0.begin())
                    nearest = std::min<int64_t>(nearest,
                                                std::llabs(p.timeMs() - std::prev(after)->second));
                if (nearest == INT64_MAX)
                    continue;
                EXPECT_LE(nearest, kInterval)
                    << "channel " << p.header.channel + 1 << " at " << p.timeMs();
                ++checked;
            }
            EXPECT_GT(checked, channels);
        }
        // Over three seconds of wall time the clock advanced at most 1.5 x as much.
        const size_t from = rig.collector.shown.size();
        runFor(3000);
        const std::vector<Shown> after = rig.collector.ofChannel(0, from);
        ASSERT_GE(after.size(), 2u);
        EXPECT_LE(after.back().timeMs() - after.front().timeMs(),
                  (after.back().wallMs - after.front().wallMs) * 3 / 2);
        rig.session.stopAll();
    }
}
