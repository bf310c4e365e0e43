// Sound through SDL's disk driver: what reaches the device is the recording's sound, in order,
// nothing twice, and it keeps to the pictures.
#include "Forge.h"
#include "SessionDriving.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace korvex;
using namespace korvex::test;

namespace {

constexpr int32_t kStart = 1797057000;

struct Poll {
    int64_t wallMs;
    qint64 bytes;
};

// Where a stretch of device output was found in the reference.
struct Match {
    size_t outStart;
    size_t refStart;
    size_t length;
};

// Splits the device output at runs of silence and places each stretch in the reference, each
// one after the one before. A stretch may hold several pieces of the recording back to back
// (sound dropped to keep up with the pictures on a busy machine); each piece must come later in
// the recording than the one before. Sound that is not the recording's, out of order or
// repeated fails.
std::vector<Match> matchInOrder(const std::vector<int16_t>& out, const std::vector<int16_t>& ref,
                                std::string& error) {
    constexpr size_t kSilenceRun = 48;
    constexpr size_t kMinPiece = 64;
    std::vector<Match> matches;
    size_t refFrom = 0;
    size_t i = 0;
    while (i < out.size()) {
        while (i < out.size() && out[i] == 0)
            ++i;
        size_t end = i;
        size_t zeros = 0;
        while (end < out.size() && zeros < kSilenceRun) {
            zeros = out[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        const size_t stretchEnd = end - zeros;
        size_t at = i;
        while (stretchEnd - at >= kMinPiece) {
            const auto found =
                std::search(ref.begin() + long(refFrom), ref.end(), out.begin() + long(at),
                            out.begin() + long(at + kMinPiece));
            if (found == ref.end()) {
                error = "output samples " + std::to_string(at) + ".." +
                        std::to_string(at + kMinPiece) + " are not the recording's next sound";
                return matches;
            }
            const size_t refStart = size_t(found - ref.begin());
            size_t length = kMinPiece;
            while (at + length < stretchEnd && refStart + length < ref.size() &&
                   out[at + length] == ref[refStart + length])
                ++length;
            matches.push_back({at, refStart, length});
            refFrom = refStart + length;
            at += length;
        }
        i = end;
    }
    return matches;
}

std::vector<int16_t> samplesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<int16_t> out(size_t(bytes.size()) / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

// The forge's pictures with sound that never repeats, so every stretch the device plays can be
// placed in the recording without doubt (a steady tone would match a period earlier too).
class UniqueSoundSource : public forge::PayloadSource {
public:
    QByteArray payload(const forge::PayloadRequest& request) override {
        if (request.type != kRecordAudio)
            return pictures_->payload(request);
        auto sampleAt = [](int64_t us) {
            return us / 1000000 * 8192 + us % 1000000 * 8192 / 1000000;
        };
        const int64_t first = sampleAt(request.timeUs);
        const int64_t end = sampleAt(request.timeUs + request.intervalUs);
        QByteArray out;
        for (int64_t i = first; i < end; ++i) {
            uint32_t x = uint32_t(i) * 2654435761u;
            x ^= x >> 15;
            const int16_t sample = int16_t((x & 0x3FFF) | 0x100); // never silent
            out.append(reinterpret_cast<const char*>(&sample), 2);
        }
        return out;
    }

private:
    std::shared_ptr<forge::PayloadSource> pictures_ = forge::encodedPayloadSource();
};

class SoundTest : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(SoundTest, DeviceGetsTheRecordingsSoundInOrderAndInStep) {
    const int kind = GetParam();
    QTemporaryDir dir;
    Reader store, referenceStore;
    const int seconds = 3;
    if (kind == kBankMedia) {
        forge::BankCardLayout card;
        card.bankSize = 4 << 20;
        card.payloads = std::make_shared<UniqueSoundSource>();
        forge::ForgeBank bank;
        bank.serial = 1;
        bank.startTime = kStart;
        bank.durationSec = seconds;
        bank.framesPerChannel = seconds * 30;
        bank.resolution[0] = 1;
        card.banks.push_back(bank);
        ASSERT_EQ(forge::writeBankCard(dir.path(), card), 0);
        for (Reader* r : {&store, &referenceStore}) {
            r->setMediaKind(kBankMedia);
            ASSERT_EQ(r->openIndex(dir.path()), 0);
            ASSERT_EQ(r->scanBanks(dir.path()), 1);
        }
    } else {
        forge::RecordingCardLayout card;
        forge::ForgeRecording rec;
        rec.start = QDateTime::fromSecsSinceEpoch(kStart);
        rec.durationSec = seconds;
        rec.pictures = {QSize(320, 240)};
        rec.body = forge::encodedBodyWriter();
        card.recordings.push_back(rec);
        ASSERT_EQ(forge::writeRecordingCard(dir.path(), card), 0);
        for (Reader* r : {&store, &referenceStore}) {
            r->setMediaKind(kRecordingMedia);
            r->openConfig(dir.path());
            ASSERT_EQ(r->openRecordFolder(dir.path()), 1);
        }
        // The player opens the device at the rate the store reports for the opened recording.
        store.loadRecording(0, store.recordingCatalogue()[0], false, false, 0);
    }
    const ReferenceUnit ref = referenceOf(referenceStore, 0);
    ASSERT_GT(ref.pcm.size(), size_t(ref.sampleRate)) << "the recording has sound";

    const QString deviceFile = dir.path() + "/device.raw";
    qputenv("SDL_DISKAUDIOFILE", deviceFile.toUtf8());
    std::vector<Poll> polls;
    int64_t lastPicture = 0;
    for (const auto& p : ref.pictures.at(0))
        lastPicture = std::max(lastPicture, p.timeMs);
    {
        PlayedCard rig(store);
        rig.session.playEntry(0);
        ASSERT_TRUE(runUntil([&] {
            polls.push_back({rig.collector.wall.elapsed(), QFile(deviceFile).size()});
            const std::vector<Shown> run = rig.collector.ofChannel(0);
            return !run.empty() && run.back().timeMs() >= lastPicture - 100;
        }));
        rig.session.stopAll();

        const std::vector<int16_t> out = samplesOf(deviceFile);
        std::string error;
        const std::vector<Match> matches = matchInOrder(out, ref.pcm, error);
        ASSERT_EQ(error, "");
        ASSERT_FALSE(matches.empty());
        const size_t played =
            matches.back().refStart + matches.back().length - matches.front().refStart;
        EXPECT_GT(played, ref.pcm.size() * 7 / 10) << "most of the sound was played";

        // In step: while the device writes sound, its capture time stays near the picture's.
        const double perMs = ref.sampleRate / 1000.0;
        const std::vector<Shown> shown = rig.collector.ofChannel(0);
        int checked = 0;
        for (size_t k = 1; k < polls.size(); ++k) {
            if (polls[k].bytes == polls[k - 1].bytes)
                continue;
            // Only moments the test saw as they happened: a busy machine that kept this
            // thread waiting says nothing about where the sound was.
            if (polls[k].wallMs - polls[k - 1].wallMs > 30)
                continue;
            // The driver writes a buffer, then waits as long as it plays: the buffer just
            // written starts playing now.
            const size_t playing = size_t(polls[k - 1].bytes / 2);
            auto m = std::find_if(matches.begin(), matches.end(), [&](const Match& x) {
                return playing >= x.outStart && playing < x.outStart + x.length;
            });
            if (m == matches.end())
                continue;
            const int64_t audioMs =
                ref.firstAudioMs + int64_t(double(m->refStart + playing - m->outStart) / perMs);
            auto picture = std::upper_bound(shown.begin(), shown.end(), polls[k].wallMs,
                                            [](int64_t w, const Shown& s) { return w < s.wallMs; });
            if (picture == shown.begin())
                continue;
            if (polls[k].wallMs - std::prev(picture)->wallMs > 100)
                continue; // no picture received just before: the pictures are held up
            const int64_t videoMs = std::prev(picture)->timeMs();
            EXPECT_LE(std::llabs(audioMs - videoMs), 300)
                << "at wall " << polls[k].wallMs << ": sound of " << audioMs << ", picture of "
                << videoMs << ", device file grew by " << polls[k].bytes - polls[k - 1].bytes;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothMediaKinds, SoundTest, ::testing::Values(1, 2));
