// The playback clock: presents decoded pictures when their capture time is due, pumps the audio
// player, drains the telemetry queues and keeps the latest GPS fix and channel-0 key frame.
#pragma once

#include "AudioPlayer.h"
#include "FrameItem.h"
#include "PlayMode.h"
#include "PresentationClock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

namespace korvex {
class Reader;
}

namespace korvex::player {

class DecodeThread;
class ReadThread;

class RenderThread : public QThread {
    Q_OBJECT
public:
    // Takes pictures from `decoder`, telemetry and sound from the read thread it drains.
    explicit RenderThread(DecodeThread* decoder, QObject* parent = nullptr);
    ~RenderThread() override;

    void setMediaKind(int kind);
    void setChannelCount(int count);

    void play();
    void playBack();
    void stepForward();
    void stepBackward();
    void fastForward();
    void fastBackward();
    void setMode(int mode);
    void pause();
    // Sets the stop flag and, unless called from the thread itself, waits until it has ended.
    void stop();
    bool isStopped() const { return stop_; }
    bool isPaused() const { return pause_; }
    int playMode() const { return mode_; }
    void setSpeedFactor(float factor) { speed_ = factor; }
    float speedFactor() const { return speed_; }

    // After a seek: reopens the sound and re-anchors the clock on the next picture.
    void seekAudio();

    void setVolume(int value);
    int volume() const;
    void pauseAudio();
    void resumeAudio();
    bool isAudioPaused() const;
    void resetAudioCounters();

    GpsFix gpsRecord() const;
    // Where a restart resumes: channel 0's last key frame presented, or the shown channel's
    // while channel 0 is not shown.
    RecordHeader lastKeyFrameHeader() const;
    RecordHeader firstFrameHeader() const;

signals:
    // One per presented picture; the receiver owns the item.
    void decodedFrame(H26xFrameItem* item);

protected:
    void run() override;

private:
    void enterModeLocked(int mode, bool paused, bool reverse);
    void startIfIdleLocked();
    int openAudio(const char* where, int kindOneLine, int kindTwoLine);
    void applyRequests();
    void forwardPass(bool fast);
    void reversePass(bool fast);
    void stepOnce(bool forward);
    // Hands a taken picture on; false when it carried no picture and was destroyed.
    bool emitPicture(H26xFrameItemPtr item);
    void rememberKeyFrame(const RecordHeader& h);
    void drainTelemetryForward(int64_t t);
    void drainTelemetryReverse(int64_t t);
    void takeGps(H26xFrameItemPtr item);
    // The sound follows the play-mode table: only forward play at exactly 1.0 is heard.
    void followAudioState(bool audible);

    DecodeThread* decoder_;
    ReadThread* reader_;
    Reader* store_;
    AudioPlayer audio_;
    QElapsedTimer monotonic_;
    PresentationClock clock_;

    mutable QMutex mutex_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::atomic<int> mode_{kModeForward};
    std::atomic<int> mediaKind_{1};
    std::atomic<int> channelCount_{0};
    std::atomic<float> speed_{1.0f};
    std::atomic<bool> resyncRequest_{false};

    // What the interface thread asks about the pictures shown, all guarded by snapshot_.
    mutable QMutex snapshot_;
    GpsFix gps_{};
    RecordHeader keyFrame_{};      // channel 0's last key frame presented
    RecordHeader shownKeyFrame_{}; // the last key frame presented of any channel
    RecordHeader firstFrame_{};
};

} // namespace korvex::player
