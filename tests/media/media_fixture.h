// Small encoded clips made on the fly with libavcodec, and helpers to write and inspect files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media_test {

struct Packet {
    std::vector<uint8_t> data;
    int64_t pts = 0; // in frames (video) or samples (audio)
    bool key = false;
};

struct EncodedStream {
    std::vector<uint8_t> extradata; // H.264: Annex-B parameter sets; AAC: AudioSpecificConfig
    std::vector<Packet> packets;
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrameRate = 30;
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kAacFrameSamples = 1024;

// H.264 frames without B-frames, one key frame every gop frames, Annex-B packets.
EncodedStream encodeH264(int frames, int gop);
// AAC-LC stereo frames of a sine tone; packets are raw (no ADTS).
EncodedStream encodeAac(int frames);
// One ADTS frame around a raw AAC packet.
std::vector<uint8_t> adtsFrame(const std::vector<uint8_t>& raw, int profile, int rateIndex,
                               int channels);

// Writes an MP4 with the given streams through libavformat (video 1/kFrameRate ticks, audio in
// samples). An empty stream is left out. `movflags` as for ffmpeg ("frag_keyframe+empty_moov"
// writes a fragmented file).
bool writeMp4(const std::string& path, const EncodedStream& video, const EncodedStream& audio,
              const char* movflags = nullptr);

// A fresh empty folder under the system temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// An input opened with libavformat (stream info probed), closed by the destructor.
class Probe {
public:
    explicit Probe(const std::string& path);
    ~Probe();
    AVFormatContext* ctx = nullptr;
    std::string tag(const char* key) const;          // container tag, "" when absent
    std::vector<AVPacket*> packets(int streamIndex); // caller frees with av_packet_free

private:
    bool readAll_ = false;
    std::vector<AVPacket*> all_;
};

} // namespace media_test
