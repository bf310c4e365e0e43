// The compressed sound path of per-recording media: ADTS frames collected from audio records,
// cut by the AAC parser, decoded and converted to interleaved signed 16-bit PCM.
#pragma once

#include "FfmpegPtr.h"

#include "velsor_aud_enc.h"

#include <cstdint>
#include <vector>

namespace korvex::player {

class AacStreamDecoder {
public:
    AacStreamDecoder() = default;
    ~AacStreamDecoder();
    AacStreamDecoder(const AacStreamDecoder&) = delete;
    AacStreamDecoder& operator=(const AacStreamDecoder&) = delete;

    // Opens the decoder for the shared audio stream parameters (filled from the recording's
    // first ADTS header); false when it will not open.
    bool open();
    bool isOpen() const { return context_ != nullptr; }
    void close();
    // Takes the bytes of one audio record. Each ADTS frame is decoded as soon as all its bytes
    // are in, so the last frame of a recording is not left waiting for a successor. The PCM
    // produced is appended to `pcm`; returns its byte count.
    int push(const uint8_t* data, int size, std::vector<uint8_t>& pcm);
    // Forgets partial frames and decoder state (after a jump in the sound).
    void reset();
    int channels() const;
    int sampleRate() const;

private:
    int decodeStep(const uint8_t* input, int length, std::vector<uint8_t>& pcm);

    static constexpr int kAssemblyCapacity = 8192;
    static constexpr int kBufferSize = 0x40000; // parse buffer, and output per decode call
    std::vector<uint8_t> assembly_;             // the ADTS frame being collected
    std::vector<uint8_t> parseBuffer_;          // leftover the parser has not consumed
    std::vector<uint8_t> output_ = std::vector<uint8_t>(kBufferSize);

    ffmpeg::CodecContextPtr context_;
    ffmpeg::ParserPtr parser_;
    ffmpeg::PacketPtr packet_;
    ffmpeg::FramePtr frame_;
    ADEC_FFMPEG_CONTEXT adec_{};
};

} // namespace korvex::player
