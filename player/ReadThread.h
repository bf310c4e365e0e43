// Pulls records from the recording store in playback order and sorts them into per-channel
// video queues and the audio, GPS and G-sensor queues; moves on to the next (or previous) bank
// or recording by itself.
#pragma once

#include "FrameQueue.h"
#include "PlayMode.h"
#include "Telemetry.h"

#include <QMutex>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace korvex {
class Reader;
}

namespace korvex::player {

class ChannelTableHost;

class ReadThread : public QThread {
    Q_OBJECT
public:
    static constexpr size_t kFrameBufferSize = 5242880;

    ReadThread(Reader* store, QObject* parent = nullptr);
    ~ReadThread() override;

    Reader* store() const { return store_; }
    void setMediaKind(int kind);
    void setChannelCount(int count);
    void setChannelTableHost(ChannelTableHost* host) { channelHost_ = host; }

    // Loads catalogue entry `index` for playback (fresh buffer) in the given direction, resuming
    // at the stored last serial. The load result: 0 / bytes placed, or below 0 on failure.
    int64_t prepare(int index, bool backward);
    void startForward(int index, uint64_t lastSerial, bool force);
    void startBackward(int index, uint64_t lastSerial, bool force);
    // Forward from the start of what was prepared.
    void start();
    // Sets the stop flag and waits until the thread has finished.
    void stop();
    void pause();
    void resume();
    bool isPaused() const { return pause_; }
    // Empties every queue and moves the store's cursor to a channel-0 key frame near `time`
    // (seconds) in the read direction.
    void seekTo(int64_t time);

    int videoQueueSize(int channel) const;
    H26xFrameItem* takeVideo(int channel);
    // Drops the channel's queued frames read no later than `readOrder` (a channel not shown
    // follows the one that is); the number dropped.
    int dropVideoThrough(int channel, uint64_t readOrder);
    // Reading backwards reached the first record of the first entry: nothing more will come
    // until reading is restarted.
    bool reachedStart() const { return reachedStart_; }
    FrameQueue& audioQueue() { return audio_; }
    FrameQueue& gpsQueue() { return gps_; }
    FrameQueue& gsensorQueue() { return gsensor_; }
    void clearQueues();

    int currentIndex() const { return currentIndex_; }
    int direction() const { return direction_; }
    int64_t unitStartTime() const { return unitStart_; }
    int64_t unitEndTime() const { return unitEnd_; }

protected:
    void run() override;

private:
    void forwardStep();
    void backwardStep();
    // Loads catalogue entry `index` for playback; true when it could be read.
    bool loadUnit(int index, bool reuseBuffer, bool backward, uint64_t targetSerial);
    int catalogueSize() const;
    void copyUnitTimes();
    void checkChannelTable();
    void dispatch(const RecordHeader& header, uint32_t size, bool withAudio);
    void normaliseGps(H26xFrameItem& item);
    void appendBankFixes(H26xFrameItemPtr item);
    void forgetGpsText();

    Reader* store_;
    std::unique_ptr<uint8_t[]> frameBuffer_;
    std::array<FrameQueue, kVideoSlots> video_;
    FrameQueue audio_;
    FrameQueue gps_;
    FrameQueue gsensor_;
    // GPS text of bank media still waiting for the end of its sentence, and the time of the
    // record it began in (a sentence keeps the second of the record that began it). Read thread.
    NmeaCarry nmea_;
    std::optional<std::pair<uint32_t, uint32_t>> carryTime_; // sec, usec
    ChannelTableHost* channelHost_ = nullptr;

    QMutex control_;
    // Held for each reading step; a seek takes it so no record of the old place lands in the
    // queues after they were emptied.
    QMutex step_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::atomic<int> currentIndex_{-1};
    std::atomic<int> direction_{kReadForward};
    uint64_t lastSerial_ = 0;
    std::atomic<int64_t> unitStart_{0};
    std::atomic<int64_t> unitEnd_{0};
    std::atomic<int> channelCount_{0};
    std::atomic<int> mediaKind_{1};
    std::atomic<bool> reachedStart_{false};
    uint64_t readOrder_ = 0; // read thread only
};

} // namespace korvex::player
