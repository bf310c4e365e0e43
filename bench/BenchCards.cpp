// The decode benchmark's cards. Encoding a realistic minute of four 1080p channels would take
// longer than the benchmark itself, so ten seconds are encoded and repeated.
#include "BenchCards.h"

#include "Forge.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <tuple>

namespace korvex::bench {
namespace {

const QDateTime kStart(QDate(2026, 12, 12), QTime(15, 30, 0), Qt::LocalTime);

// Encodes the body of the first recording and hands the same bytes to the others.
class RepeatedBody : public forge::RecordingBodyWriter {
public:
    QByteArray body(const forge::ForgeRecording& r) override {
        if (first_.isEmpty())
            first_ = forge::encodedBodyWriter()->body(r);
        return first_;
    }

private:
    QByteArray first_;
};

// Encodes each video frame of a channel once; later banks get the same frames. Other records
// (audio, GPS, G-sensor) follow the bank's own time.
class RepeatedVideo : public forge::PayloadSource {
public:
    explicit RepeatedVideo(int64_t bitrate) : encoded_(forge::encodedPayloadSource(bitrate)) {}
    QByteArray payload(const forge::PayloadRequest& r) override {
        if (r.type != 0x7777)
            return encoded_->payload(r);
        const auto key = std::make_tuple(r.channel, r.frame, r.resolution);
        auto it = frames_.find(key);
        if (it == frames_.end())
            it = frames_.emplace(key, encoded_->payload(r)).first;
        return it->second;
    }

private:
    std::shared_ptr<forge::PayloadSource> encoded_;
    std::map<std::tuple<int, int, uint8_t>, QByteArray> frames_;
};

} // namespace

bool writeH265RecordingCard(const CardRequest& request) {
    forge::RecordingCardLayout card;
    const auto body = std::make_shared<RepeatedBody>();
    for (int i = 0; i < request.entries; ++i) {
        forge::ForgeRecording r;
        r.sequence = uint32_t(i + 1);
        r.start = kStart.addSecs(kSecondsPerEntry * i);
        r.channels = kBenchChannels;
        r.pictures.assign(kBenchChannels, QSize(1920, 1080));
        r.durationSec = kSecondsPerEntry;
        r.videoBitrate = request.videoBitrate;
        r.body = body;
        card.recordings.push_back(r);
    }
    return forge::writeRecordingCard(request.root, card) == 0;
}

bool writeH264BankCard(const CardRequest& request) {
    forge::BankCardLayout card;
    card.channelCount = kBenchChannels;
    // Ten seconds of four channels at 8 Mbit/s take 40 MB.
    card.bankSize = 64u * 1024 * 1024;
    card.slotsPerFile = 32;
    card.payloads = std::make_shared<RepeatedVideo>(request.videoBitrate);
    for (int i = 0; i < request.entries; ++i) {
        forge::ForgeBank bank;
        bank.file = 0;
        bank.slot = i;
        bank.serial = uint32_t(10 + i);
        bank.startTime = int32_t(kStart.toSecsSinceEpoch() + kSecondsPerEntry * i);
        bank.durationSec = kSecondsPerEntry;
        bank.channels = kBenchChannels;
        bank.channelInfo = kBenchChannels;
        bank.framesPerChannel = kSecondsPerEntry * kFramesPerSecond;
        for (int c = 0; c < kBenchChannels; ++c)
            bank.resolution[c] = 13; // 1920 x 1088 under the fixed stream header
        card.banks.push_back(bank);
    }
    return forge::writeBankCard(request.root, card) == 0;
}

} // namespace korvex::bench
