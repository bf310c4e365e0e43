// Placeholder payload source: arbitrary video/audio bytes, real G-sensor samples and GPS text.
#include "Forge.h"
#include "ForgeInternal.h"
#include "RecordFormat.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

namespace korvex::forge {
namespace {

QByteArray videoPayload(const PayloadRequest& r) {
    const bool key = r.frameIndex == 0;
    const int size = key ? 1024 : 256;
    QByteArray out(size, '\0');
    // Annex-B start code and a NAL header (IDR slice or non-IDR slice), then filler.
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    out[4] = char(key ? 0x65 : 0x41);
    // Unsigned throughout: frame numbers of long banks would overflow an int here.
    uint32_t x = uint32_t(r.channel) * 7919u + uint32_t(r.frame) * 104729u + 1u;
    for (int i = 5; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        uint8_t b = uint8_t(x >> 16);
        if (b == 0)
            b = 0x5a; // never form a start code
        out[i] = char(b);
    }
    return out;
}

QByteArray audioPayload(const PayloadRequest& r) {
    // 256 samples of 16-bit mono 8192 Hz: a quiet 440 Hz tone continuing over record time.
    constexpr int kSamples = 256;
    constexpr double kRate = 8192.0;
    QByteArray out(kSamples * 2, '\0');
    const double t0 = double(r.timeUs % 1000000000LL) / 1e6;
    for (int i = 0; i < kSamples; ++i) {
        const double t = t0 + i / kRate;
        const int16_t v = int16_t(std::lround(3000.0 * std::sin(2.0 * M_PI * 440.0 * t)));
        detail::put<int16_t>(out, i * 2, v);
    }
    return out;
}

QByteArray gsensorPayload(const PayloadRequest& r) {
    const int n = std::max(0, r.gsensorSamples);
    QByteArray out(n * int(sizeof(TelemetrySample)), '\0');
    const int64_t step = n > 0 ? std::max<int64_t>(1, r.intervalUs / n) : 0;
    for (int i = 0; i < n; ++i) {
        const int64_t t = r.timeUs + i * step;
        TelemetrySample s{};
        s.sec = uint32_t(t / 1000000);
        s.usec = uint32_t(t % 1000000);
        const double phase = double(t) / 1e6;
        s.x = uint16_t(2000 + std::lround(50 * std::sin(phase)));
        s.y = uint16_t(6000 + std::lround(50 * std::cos(phase)));
        s.z = uint16_t(6000 + std::lround(20 * std::sin(phase * 3)));
        std::memcpy(out.data() + i * int(sizeof s), &s, sizeof s);
    }
    return out;
}

QByteArray gpsPayload(const PayloadRequest& r) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(r.timeUs / 1000000, Qt::UTC);
    // A slow drive eastward from central Seoul: 37 deg 33.9 N, 126 deg 58.98 E.
    const double secs = double(r.timeUs % 86400000000LL) / 1e6;
    const double lonMin = 58.98 + std::fmod(secs * 0.01, 1.0);
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,%s.00,A,3733.9000,N,126%07.4f,E,016.2,084.4,%s,,,A",
                  t.toString("HHmmss").toLatin1().constData(), lonMin,
                  t.toString("ddMMyy").toLatin1().constData());
    uint8_t sum = 0;
    for (const char* p = body; *p; ++p)
        sum ^= uint8_t(*p);
    char line[200];
    std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
    return QByteArray(line);
}

class PlaceholderPayloadSource : public detail::TypedPayloadSource {
protected:
    QByteArray video(const PayloadRequest& r) override { return videoPayload(r); }
    QByteArray audio(const PayloadRequest& r) override { return audioPayload(r); }
    QByteArray gsensor(const PayloadRequest& r) override { return gsensorPayload(r); }
    QByteArray gps(const PayloadRequest& r) override { return gpsPayload(r); }
};

} // namespace

std::shared_ptr<PayloadSource> placeholderPayloadSource() {
    static std::shared_ptr<PayloadSource> source = std::make_shared<PlaceholderPayloadSource>();
    return source;
}

std::shared_ptr<PayloadSource> defaultPayloadSource() {
    return placeholderPayloadSource();
}

} // namespace korvex::forge
