#include "ExportChannel.h"

#include "SamiFile.h"
#include "Telemetry.h"

#include <QMutexLocker>

#include <cstring>

namespace korvex {

namespace {

// Samples a G-sensor record holds are kept for the channel; a long export must not grow this
// without end, and the captions never use them.
constexpr size_t kMaxKeptSamples = 65536;

} // namespace

ExportChannel::ExportChannel(int channel) : channel_(channel) {}

ExportChannel::~ExportChannel() {
    close();
}

void ExportChannel::begin(const QString& channelBase, const SubtitleOptions& subtitles,
                          bool saveAudio) {
    close();
    base_ = channelBase;
    saveAudio_ = saveAudio;
    clock_.reset();
    captions_.reset(subtitles);
    telemetry_ = CaptionTelemetry{};
    samples_.clear();
    store_.nmeaCarry().clear();
    videoFrames_ = 0;
    audioFrames_ = 0;
}

bool ExportChannel::open(const ChannelFormat& f) {
    QMutexLocker lock(&store_.mutex());
    output_.reset();
    const QByteArray path = base_.toUtf8();
    output_.reset(Avmuxer_Open(nullptr, path.constData(), channel_, f.width, f.height, f.codecFlag,
                               f.frameRate, f.videoConfig.data(),
                               static_cast<int>(f.videoConfig.size()), f.aac ? 1 : 0,
                               saveAudio_ ? f.audioChannels : 0, f.sampleRate, f.audioConfig.data(),
                               static_cast<int>(f.audioConfig.size())));
    return output_ != nullptr;
}

int ExportChannel::write(int type, const RecordHeader& h, const uint8_t* data, int size,
                         bool keyFrame) {
    if (!output_)
        return -1;
    const int64_t recordMs = int64_t(h.sec) * 1000 + h.usec / 1000;
    int result = -1;
    {
        QMutexLocker lock(&store_.mutex());
        const int64_t at = clock_.advance(recordMs);
        result = Avmuxer_Write(nullptr, output_.get(), type,
                               type == AVMUXER_BUFFER_VIDEO ? h.channel : channel_, at, 0, data,
                               size, keyFrame ? 1 : 0);
    }
    if (result < 0)
        return result;
    if (type == AVMUXER_BUFFER_VIDEO) {
        ++videoFrames_;
        captions_.addVideoFrame(h.sec, telemetry_);
    } else {
        ++audioFrames_;
    }
    return result;
}

void ExportChannel::takeGps(const uint8_t* payload, size_t size, bool storedFix) {
    GpsFix fix{};
    if (storedFix) {
        if (size < sizeof fix)
            return;
        std::memcpy(&fix, payload, sizeof fix);
        normaliseStoredFix(reinterpret_cast<uint8_t*>(&fix), sizeof fix);
    } else {
        fix = parseGprmc(store_.nmeaCarry(), reinterpret_cast<const char*>(payload), size);
    }
    // Only a valid fix moves the captions: a sentence still waiting for its second half, or a
    // receiver without a fix, says nothing about where the vehicle is.
    if (fix.status != 'A')
        return;
    telemetry_.latitude = fix.latitude;
    telemetry_.longitude = fix.longitude;
    telemetry_.speedKmh = fix.speedKmh;
}

void ExportChannel::takeGSensor(const uint8_t* payload, size_t size) {
    for (size_t at = 0; at + sizeof(TelemetrySample) <= size; at += sizeof(TelemetrySample)) {
        if (samples_.size() >= kMaxKeptSamples)
            samples_.erase(samples_.begin(), samples_.begin() + kMaxKeptSamples / 2);
        TelemetrySample sample;
        std::memcpy(&sample, payload + at, sizeof sample);
        samples_.push_back(sample);
    }
}

void ExportChannel::close() {
    QMutexLocker lock(&store_.mutex());
    output_.reset();
}

bool ExportChannel::writeSubtitles() {
    if (!captions_.options().any() || base_.isEmpty())
        return false;
    return writeSamiFile(subtitlePath(), captions_.lines());
}

QString ExportChannel::videoPath() const {
    return base_ + QStringLiteral(".mkv");
}

QString ExportChannel::subtitlePath() const {
    return base_ + QStringLiteral(".smi");
}

} // namespace korvex
