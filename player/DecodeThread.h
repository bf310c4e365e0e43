// One thread decoding every channel's video into packed YUV 4:2:0 pictures, kept in one output
// queue per channel for the render thread. Reverses frame order within each group of pictures
// for reverse play and measures its own cost to fall back to a single pane on a slow machine.
#pragma once

#include "ChannelTable.h"
#include "FrameQueue.h"
#include "H265Decoder.h"
#include "PlayMode.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>

namespace korvex::player {

class PaneLayoutHost;
class ReadThread;

class DecodeThread : public QThread {
    Q_OBJECT
public:
    DecodeThread(ReadThread* reader, QObject* parent = nullptr);
    ~DecodeThread() override;

    ReadThread* readThread() const { return reader_; }

    // Media kind 1 (bank files) decodes H.264, any other kind H.265.
    void setMediaKind(int kind);
    void setChannelCount(int count);
    // Null: no pane grid yet, every channel is decoded.
    void setPaneLayoutHost(PaneLayoutHost* host) { layoutHost_ = host; }

    // Opens channel i's decoder for channels[i] and starts the thread; -1 (thread not started)
    // when a decoder will not open. A running thread is stopped first.
    int initCodec(const ChannelTable& channels);
    // Sets the stop flag and, unless called from the thread itself, waits until it has ended.
    void stop();
    void pause();
    void resume();
    bool isStopped() const { return stop_; }

    // Written by the render thread's mode operations; read here at the next frame.
    void setReverse(bool reverse) { reverse_ = reverse; }
    void setRenderPlayMode(int mode) { renderMode_ = mode; }

    int queueSize(int channel) const;
    std::optional<RecordHeader> peekFrame(int channel) const;
    // The first picture of the channel, now owned by the caller; null when none.
    H26xFrameItem* takeFrame(int channel);
    // Empties every output queue, forgets the frames in flight and waits for the next key
    // frame of each channel.
    void clearQueues();

protected:
    void run() override;

private:
    void decodePass(bool reverse);
    // Which channel alone to decode (-1: all). When that changes, every channel starts again
    // at its next key frame.
    int chooseChannels();
    bool decodes(int only, int channel) const { return only < 0 || only == channel; }
    void decodeChannel(int channel, bool reverse);
    // Reverse play reached the first record: the channel's last group leaves its stack.
    void finishAtStart(int channel);
    // Queues a decoded picture for the render thread (reverse: on the group's stack first).
    void takePicture(int channel, bool reverse, H26xFrameItemPtr picture);
    void weighDecoding(uint8_t resolution, qint64 nanoseconds);
    void clearQueuesLocked();
    void clearReverseStacks();

    ReadThread* reader_;
    PaneLayoutHost* layoutHost_ = nullptr;
    std::array<std::unique_ptr<H265Decoder>, kVideoSlots> decoders_;
    std::array<FrameQueue, kVideoSlots> output_;
    // Decoded pictures of the group being reversed, newest first; decode thread only.
    std::array<std::deque<H26xFrameItemPtr>, kVideoSlots> reverseStacks_;
    std::array<bool, kVideoSlots> keyFrameSeen_{};

    QMutex control_;
    // Held while a pass runs: queues cleared from another thread stay empty of old pictures.
    QMutex pass_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::atomic<int> codec_{kCodecH264};
    std::atomic<int> channelCount_{0};
    std::atomic<bool> reverse_{false};
    std::atomic<int> renderMode_{kModeForward};
    // Decode thread only.
    bool previousReverse_ = false;
    int decodedOnly_ = -1; // the channel decoded alone, -1 for all
    // Read order of the newest frame taken for decoding: channels not decoded are dropped up
    // to it, so they stay at the same place in the recording.
    uint64_t decodedThrough_ = 0;
    std::array<bool, kVideoSlots> finishedAtStart_{};

    QElapsedTimer timer_;
    qint64 decodeNanoseconds_ = 0;
    int decodeWeight_ = 0;
    bool verdictTaken_ = false;
};

} // namespace korvex::player
