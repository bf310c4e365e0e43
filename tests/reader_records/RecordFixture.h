// Fixtures for record reading: bank cards written by the forge with explicit records, and
// small MP4 / MF2 recordings written here.
#pragma once

#include "Forge.h"
#include "Reader.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::test {

constexpr uint32_t kBankSize = 256 * 1024;
constexpr uint32_t kBankStart = 1797000000;
constexpr size_t kFrameCapacity = 5 * 1024 * 1024;

// A record for ForgeBank::records.
forge::ForgeRecord record(uint16_t type, uint32_t sec, uint32_t usec = 0, uint8_t channel = 0,
                          uint8_t frameIndex = 0, QByteArray payload = "payload",
                          uint8_t resolution = 0);
forge::ForgeRecord videoFrame(uint8_t channel, uint8_t frameIndex, uint32_t sec, uint32_t usec = 0);

// Record headers and samples are packed: tests compare their fields through a copy (unary +),
// since gtest's comparisons bind references.
struct Taken {
    RecordHeader header{};
    QByteArray payload;
    bool keyFrame = false;
};

std::vector<Taken> drainForward(Reader& reader, size_t capacity = kFrameCapacity);
std::vector<Taken> drainBackward(Reader& reader, size_t capacity = kFrameCapacity);
std::vector<Taken> drainExport(Reader& reader, size_t capacity = kFrameCapacity);
std::vector<uint16_t> typesOf(const std::vector<Taken>& records);

// A card of one-bank banks in a temporary folder; each test adds the banks it needs.
class BankCardTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes a card holding `banks` (bank i in slot i of file 00) and catalogues it with `reader`.
    // Returns the catalogue.
    std::vector<BankEntry> writeCard(std::vector<forge::ForgeBank> banks, uint8_t channels = 2);
    // One bank of explicit records; no end record unless the records hold one.
    static forge::ForgeBank bankOf(std::vector<forge::ForgeRecord> records, uint32_t serial = 1);
    // Writes a card with the one bank and loads it for playback.
    int loadOne(std::vector<forge::ForgeRecord> records, bool backward = false, uint64_t target = 0,
                int64_t dataLength = -1);

    QString path(const QString& name) const { return tmp.path() + "/" + name; }

    QTemporaryDir tmp;
    Reader reader;
    int cardCount = 0;
};

// ---- per-recording media ----

struct EncodedPacket {
    std::vector<uint8_t> data;
    int64_t pts = 0; // frames (video), samples (audio) or ms (data)
    bool key = false;
};
struct EncodedStream {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> extradata;
    std::vector<EncodedPacket> packets;
};

constexpr int kFrameRate = 30;
constexpr int kSampleRate = 44100;

// H.264 without B-frames, a key frame every `gop` frames (empty when libx264 is missing).
EncodedStream encodeH264(int width, int height, int frames, int gop);
// AAC-LC stereo at 44.1 kHz, raw packets.
EncodedStream encodeAac(int frames);
// Writes an MP4 with the video streams, the audio stream (when it has packets) and a data
// track of packets stamped in milliseconds.
// `movflags` as for ffmpeg ("frag_keyframe+empty_moov" writes a fragmented file).
bool writeMp4(const std::string& path, const std::vector<EncodedStream>& videos,
              const EncodedStream& audio, const std::vector<EncodedPacket>& data,
              const char* movflags = nullptr);

// Telemetry data packets: 12 bytes, then items.
class DataPacketBuilder {
public:
    DataPacketBuilder() : bytes_(12, 0) {}
    DataPacketBuilder& gsensor(const std::vector<std::array<int64_t, 4>>& readings,
                               int32_t claimedCount = -1);
    DataPacketBuilder& gps(uint32_t fixType, double lat, double lon, double speed, double angle,
                           int32_t claimedLength = -1);
    DataPacketBuilder& item(uint32_t kind, uint32_t length, uint32_t count,
                            const std::vector<uint8_t>& body);
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// MF2 file by its documented layout.
class Mf2Builder {
public:
    int videoTrack(uint32_t width, uint32_t height, const std::vector<uint8_t>& config);
    int audioTrack(uint32_t rate, uint32_t channels, const std::vector<uint8_t>& config);
    int dataTrack();
    Mf2Builder& chunk(uint32_t tag, uint32_t index, uint32_t timeMs,
                      const std::vector<uint8_t>& payload, int64_t claimedSize = -1);
    bool write(const std::string& path) const;

private:
    std::vector<std::vector<uint8_t>> descriptors_;
    std::vector<uint8_t> chunks_;
};

// H.265 access units in Annex-B form.
std::vector<uint8_t> hevcKeyFrame(uint8_t fill);
std::vector<uint8_t> hevcFrame(uint8_t fill);
// One ADTS frame (AAC-LC, 44.1 kHz, stereo) around `raw` bytes.
std::vector<uint8_t> adtsFrame(size_t rawBytes);

// A descriptor for a file made in a test (the catalogue is not involved).
RecordingDescriptor descriptorFor(const QString& path, bool mf2, uint32_t durationSec);

} // namespace korvex::test
