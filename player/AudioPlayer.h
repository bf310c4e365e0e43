// Plays the recording's sound through SDL in step with the pictures. Bank media carry raw
// 16-bit mono PCM; per-recording media carry AAC (ADTS), decoded here. Both go through a ring
// that remembers the capture time of its sound, and the device plays whole buffers from it
// while that time stays near the picture's. The render thread pumps feed() for every picture it
// presents; SDL's callback plays the current chunk on the audio device's thread.
#pragma once

#include "AacStreamDecoder.h"
#include "AudioRing.h"
#include "RecordFormat.h"

#include <SDL.h>

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <vector>

namespace korvex::player {

class FrameQueue;

enum AudioMode : int32_t { kAudioRaw = 0, kAudioCompressed = 1 };

class AudioPlayer {
public:
    static constexpr int kRawFrequency = 8192;

    // `queue`: the read thread's audio queue, drained by feed().
    explicit AudioPlayer(FrameQueue* queue);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // 0 ready, 1 SDL would not start, 2 the device would not open (or, compressed, the decoder).
    int initCodec(int frequency, int mode);
    void close();
    bool isOpen() const { return device_ != 0; }

    void pauseAudio();
    void resumeAudio();
    bool isAudioPaused() const { return paused_; }
    // 0..100 from the volume control; the mixer gets volume x 128 / 100 x 4.
    void setVolume(int value);
    int volume() const { return volume_; }
    void resetCounters();

    // Called for every presented picture (16 times), with the picture's header.
    void feed(const RecordHeader& picture, bool fast);

private:
    static void SDLCALL deviceCallback(void* self, Uint8* stream, int length);
    void play(Uint8* stream, int length);
    // Gives the callback its next chunk: sound from the ring near the picture's time, else
    // silence.
    void refillChunk(int64_t pictureMs, bool fast);
    // Moves one queued audio item into the ring (raw PCM as it is, AAC decoded).
    void bufferNextItem(int64_t pictureMs, bool fast);
    // Sets the chunk the callback plays; only while it has nothing left to play.
    void setChunk(size_t bytes);
    void setSilenceChunk(size_t bytes);
    void dropQueuedBefore(int64_t ms);

    FrameQueue* queue_;
    mutable QMutex lock_; // feed and the controls; the callback uses the atomics below
    int mode_ = kAudioRaw;
    bool sdlStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    std::atomic<int> volume_{64};
    int previousVolume_ = 64;
    std::atomic<bool> paused_{false};

    std::vector<uint8_t> chunk_ = std::vector<uint8_t>(0x40000);
    size_t chunkRead_ = 0; // written by feed only while nothing remains, then by the callback
    std::atomic<size_t> chunkRemaining_{0};
    size_t deviceBufferBytes_ = 0;         // what one callback was asked to take
    std::atomic<size_t> callbackBytes_{0}; // what it really takes (SDL may choose more)

    AudioRing ring_;
    AacStreamDecoder aac_;
    std::vector<uint8_t> pcm_;
    int channels_ = 1;
    int frequency_ = kRawFrequency;
};

} // namespace korvex::player
