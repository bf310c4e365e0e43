// Encoded payload source of bank media: H.264 test pattern video, the beep as raw PCM, G-sensor
// samples and NMEA text along the simulated drive.
#include "BankVideoEncoder.h"
#include "DriveRoute.h"
#include "Forge.h"
#include "ForgeInternal.h"
#include "Nmea.h"
#include "RecordFormat.h"
#include "SensorModel.h"

#include <cmath>
#include <map>
#include <memory>

namespace korvex::forge {
namespace {

constexpr int kBankAudioRate = 8192;
constexpr int kSplitEvery = 5; // every fifth GPS sentence spans two records

struct ChannelState {
    std::unique_ptr<BankVideoEncoder> encoder;
    int nextFrame = 0;
    bool reported = false;
};

QByteArray pcmPayload(const PayloadRequest& r) {
    const auto indexAt = [](int64_t us) {
        return us / 1000000 * kBankAudioRate + us % 1000000 * kBankAudioRate / 1000000;
    };
    const int64_t first = indexAt(r.timeUs);
    const int64_t end = indexAt(r.timeUs + std::max<int64_t>(r.intervalUs, 0));
    QByteArray out(int(end - first) * 2, '\0');
    for (int64_t n = first; n < end; ++n) {
        const auto v = int16_t(std::lround(beepSample(n, kBankAudioRate) * 32767.0));
        detail::put<int16_t>(out, int(n - first) * 2, v);
    }
    return out;
}

QByteArray gsensorPayload(const PayloadRequest& r) {
    const int n = std::max(0, r.gsensorSamples);
    QByteArray out(n * int(sizeof(TelemetrySample)), '\0');
    const int64_t step = n > 0 ? std::max<int64_t>(1, r.intervalUs / n) : 0;
    for (int i = 0; i < n; ++i) {
        const int64_t t = r.timeUs + i * step;
        const AxisCounts a = gsensorAt(t, r.impactTimeUs);
        TelemetrySample s{};
        s.sec = uint32_t(t / 1000000);
        s.usec = uint32_t(t % 1000000);
        // The recorder's rest values of the three axes.
        s.x = uint16_t(2000 + a.x);
        s.y = uint16_t(6000 + a.y);
        s.z = uint16_t(6000 + a.z);
        std::memcpy(out.data() + i * int(sizeof s), &s, sizeof s);
    }
    return out;
}

// The receiver's output for one second; a sentence cut at the end of one record continues at the
// start of the next, as when the recorder writes what the receiver has sent so far.
QByteArray nmeaPayload(const PayloadRequest& r) {
    const int64_t second = r.timeUs / 1000000;
    const auto fixOf = [](int64_t s) {
        return gprmcSentence(drivePointAt(s * 1000000), s * 1000000);
    };
    const auto cutAt = [](const QByteArray& s) { return s.size() / 2; };
    QByteArray out;
    if ((second - 1) % kSplitEvery == kSplitEvery - 1) {
        const QByteArray previous = fixOf(second - 1);
        out += previous.mid(cutAt(previous));
    }
    const QByteArray current = fixOf(second);
    if (second % kSplitEvery == kSplitEvery - 1)
        return out + current.left(cutAt(current));
    return out + current + gpggaSentence(drivePointAt(second * 1000000), second * 1000000);
}

class EncodedPayloadSource : public detail::TypedPayloadSource {
public:
    explicit EncodedPayloadSource(int64_t videoBitrate) : videoBitrate_(videoBitrate) {}

protected:
    QByteArray audio(const PayloadRequest& r) override { return pcmPayload(r); }
    QByteArray gsensor(const PayloadRequest& r) override { return gsensorPayload(r); }
    QByteArray gps(const PayloadRequest& r) override { return nmeaPayload(r); }
    QByteArray video(const PayloadRequest& r) override {
        ChannelState& ch = channels_[r.channel];
        if (!ch.encoder || ch.encoder->resolutionCode() != r.resolution) {
            ch.encoder = std::make_unique<BankVideoEncoder>(r.channel, r.resolution, videoBitrate_);
            ch.reported = false;
        }
        // A jump in the frame sequence starts a new stream: it can only begin with a key frame.
        const bool key = r.frameIndex == 0 || r.frame != ch.nextFrame;
        ch.nextFrame = r.frame + 1;
        const QByteArray out = ch.encoder->encode(r.frame, key, r.timeUs);
        if (!ch.encoder->ok() && !ch.reported) {
            detail::warn(
                QString("channel %1: no video: %2").arg(r.channel).arg(ch.encoder->error()));
            ch.reported = true;
        }
        return out;
    }

    int64_t videoBitrate_;
    std::map<int, ChannelState> channels_;
};

} // namespace

std::shared_ptr<PayloadSource> encodedPayloadSource(int64_t videoBitrate) {
    return std::make_shared<EncodedPayloadSource>(videoBitrate);
}

} // namespace korvex::forge
