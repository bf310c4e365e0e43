#include "AudioPlayer.h"

#include "FrameQueue.h"
#include "PlayMode.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <memory>

namespace korvex::player {

namespace {
// Raw sound more than this behind the picture is skipped up to the picture.
constexpr int64_t kRawSkipMs = 5000;
// Compressed path: queued frames this far behind the picture are skipped...
constexpr int64_t kQueueResyncMs = 251;
constexpr int64_t kQueueKeepMs = 100;
// ...decoded sound this far behind or ahead of the picture is dropped or waited for...
constexpr int64_t kLagToleranceMs = 100;
constexpr int64_t kLeadToleranceMs = 200;
// ...and this much (at least three device buffers) is decoded ahead of playing. More would
// only cost the render thread: it decodes on its own time.
constexpr int64_t kDecodeAheadMs = 500;
// A device buffer of about this length keeps the sound close to the picture.
constexpr int kCompressedBufferMs = 64;

bool startsWithAdtsSync(const H26xFrameItem& item) {
    return item.size() >= 2 && item.data()[0] == 0xFF && item.data()[1] == 0xF1;
}

Uint16 bufferSamplesFor(int frequency) {
    int samples = 256;
    while (samples * 2 <= frequency * kCompressedBufferMs / 1000 && samples < 8192)
        samples *= 2;
    return static_cast<Uint16>(samples);
}
} // namespace

AudioPlayer::AudioPlayer(FrameQueue* queue) : queue_(queue) {}

AudioPlayer::~AudioPlayer() {
    close();
}

int AudioPlayer::initCodec(int frequency, int mode) {
    close();
    QMutexLocker lock(&lock_);
    mode_ = mode;
    if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0) {
        qDebug("Could not initialize SDL - %s\n", SDL_GetError());
        return 1;
    }
    sdlStarted_ = true;
    frequency_ = frequency > 0 ? frequency : kRawFrequency;
    channels_ = 1;
    if (mode == kAudioCompressed) {
        if (!aac_.open())
            return 2;
        // The device plays what the decoder gives: its channels at its rate.
        channels_ = std::clamp(aac_.channels(), 1, 2);
        if (aac_.sampleRate() > 0)
            frequency_ = aac_.sampleRate();
    }
    SDL_AudioSpec desired{};
    desired.freq = frequency_;
    desired.format = AUDIO_S16LSB;
    desired.channels = static_cast<Uint8>(channels_);
    desired.silence = 0;
    desired.samples = bufferSamplesFor(frequency_);
    desired.callback = &AudioPlayer::deviceCallback;
    desired.userdata = this;
    deviceBufferBytes_ = size_t(desired.samples) * size_t(channels_) * 2;
    callbackBytes_ = 0;
    chunkRemaining_ = 0;
    chunkRead_ = 0;
    ring_.configure(double(frequency_) * channels_ * 2 / 1000.0);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &desired, nullptr, 0);
    if (device_ == 0) {
        qDebug("[%s::%d]can't open audio. %d\n", "initCodec", 217, -1);
        aac_.close();
        return 2;
    }
    return 0;
}

void AudioPlayer::close() {
    QMutexLocker lock(&lock_);
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_); // the callback has ended when this returns
        device_ = 0;
    }
    aac_.close();
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_AUDIO);
        sdlStarted_ = false;
    }
    chunkRemaining_ = 0;
    chunkRead_ = 0;
    ring_.reset();
}

void AudioPlayer::pauseAudio() {
    QMutexLocker lock(&lock_);
    paused_ = true;
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 1);
}

void AudioPlayer::resumeAudio() {
    QMutexLocker lock(&lock_);
    paused_ = false;
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 0);
}

void AudioPlayer::setVolume(int value) {
    const int v = std::clamp(value, 0, 100) * 128 / 100;
    QMutexLocker lock(&lock_);
    if (v != volume_) {
        previousVolume_ = volume_;
        volume_ = v;
    }
}

void AudioPlayer::resetCounters() {
    QMutexLocker lock(&lock_);
    if (device_ != 0)
        SDL_LockAudioDevice(device_);
    ring_.reset();
    if (device_ != 0)
        SDL_UnlockAudioDevice(device_);
}

void SDLCALL AudioPlayer::deviceCallback(void* self, Uint8* stream, int length) {
    static_cast<AudioPlayer*>(self)->play(stream, length);
}

void AudioPlayer::play(Uint8* stream, int length) {
    // SDL plays whatever the stream holds: it must always be written.
    std::memset(stream, 0, size_t(length));
    callbackBytes_.store(size_t(length), std::memory_order_relaxed);
    const size_t remaining = chunkRemaining_.load(std::memory_order_acquire);
    if (remaining == 0) {
        SDL_PauseAudioDevice(device_, 1);
        return;
    }
    const size_t n = std::min(remaining, size_t(length));
    SDL_MixAudioFormat(stream, chunk_.data() + chunkRead_, AUDIO_S16LSB, static_cast<Uint32>(n),
                       volume_ * 4);
    chunkRead_ += n;
    chunkRemaining_.store(remaining - n, std::memory_order_release);
}

void AudioPlayer::setChunk(size_t bytes) {
    chunkRead_ = 0;
    chunkRemaining_.store(bytes, std::memory_order_release);
}

void AudioPlayer::setSilenceChunk(size_t bytes) {
    bytes = std::min(bytes, chunk_.size());
    std::memset(chunk_.data(), 0, bytes);
    setChunk(bytes);
}

void AudioPlayer::dropQueuedBefore(int64_t ms) {
    queue_->dropWhile([ms](const RecordHeader& h) { return captureTimeMs(h) < ms; });
}

void AudioPlayer::feed(const RecordHeader& picture, bool fast) {
    QMutexLocker lock(&lock_);
    if (device_ == 0 || queue_ == nullptr)
        return;
    const int64_t t = captureTimeMs(picture);
    if (paused_) {
        // Silent for now (pause, other speeds, fast and reverse modes): sound of pictures
        // already shown will never be played.
        dropQueuedBefore(t);
        if (mode_ == kAudioCompressed)
            aac_.reset();
        if (!ring_.empty())
            ring_.drop(ring_.bytesFor(t - ring_.frontTimeMs()));
        return;
    }
    // The callback pauses the device when it finds nothing to play; start it again.
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING)
        SDL_PauseAudioDevice(device_, 0);
    if (chunkRemaining_.load(std::memory_order_acquire) == 0)
        refillChunk(t, fast);
    const size_t unit =
        std::max(deviceBufferBytes_, callbackBytes_.load(std::memory_order_relaxed));
    if (ring_.fill() < std::max(ring_.bytesFor(kDecodeAheadMs), 3 * unit))
        bufferNextItem(t, fast);
}

void AudioPlayer::refillChunk(int64_t t, bool fast) {
    // The callback asks for whole buffers; SDL may have chosen larger ones than requested.
    const size_t unit =
        std::max(deviceBufferBytes_, callbackBytes_.load(std::memory_order_relaxed));
    if (fast) {
        // Fast modes use the sound up without playing it.
        ring_.reset();
        setSilenceChunk(unit);
        return;
    }
    // This chunk starts playing when the buffer now playing ends, about one buffer from now:
    // aim its first sound at the picture time of then.
    const int64_t aim = t + ring_.msFor(unit);
    if (!ring_.empty() && ring_.frontTimeMs() < aim - kLagToleranceMs) {
        ring_.drop(ring_.bytesFor(aim - ring_.frontTimeMs()));
    }
    if (ring_.empty() || ring_.frontTimeMs() > aim + kLeadToleranceMs) {
        setSilenceChunk(unit);
        return;
    }
    // Whole device buffers, so the callback never pads a buffer with silence mid-sound; the
    // tail of the sound goes out as it is once nothing more is queued.
    size_t n = std::min(ring_.fill() / unit, size_t{2}) * unit;
    if (n == 0 && queue_->empty())
        n = ring_.fill();
    if (n == 0) {
        setSilenceChunk(unit);
        return;
    }
    n = std::min(n, chunk_.size());
    ring_.take(chunk_.data(), n);
    setChunk(n);
}

void AudioPlayer::bufferNextItem(int64_t t, bool fast) {
    std::optional<RecordHeader> first = queue_->peekHeader();
    if (!first)
        return;
    const int64_t a = captureTimeMs(*first);
    if (mode_ == kAudioRaw) {
        if (t > a + kRawSkipMs)
            dropQueuedBefore(t);
    } else if (t - a >= kQueueResyncMs && t > a) {
        // The sound fell behind the picture: skip to a frame start near the picture.
        dropQueuedBefore(t - kQueueKeepMs);
        aac_.reset();
        for (;;) {
            H26xFrameItemPtr item(queue_->take());
            if (!item || startsWithAdtsSync(*item))
                break;
        }
    }
    H26xFrameItemPtr item(queue_->take());
    if (!item || fast)
        return;
    if (mode_ == kAudioRaw) {
        ring_.append(item->data(), size_t(std::max(item->size(), 0)), captureTimeMs(item->header));
        return;
    }
    pcm_.clear();
    if (aac_.push(item->data(), item->size(), pcm_) > 0)
        ring_.append(pcm_.data(), pcm_.size(), captureTimeMs(item->header));
}

} // namespace korvex::player
