// One card's playback: the read, decode and render threads over the store, the media kind and
// the channel list they work on, and every sequence that starts, stops, turns or moves them.
// The window, the player tests and the decode benchmark drive playback only through this class.
//
// Threads: the session lives on the interface thread (the thread that created it) and every
// public member is called there. The read thread calls it back through ChannelTableHost (the
// next recording has other channels), the decode thread through PaneLayoutHost; both are
// answered from the guarded fields below, and the rebuild runs on the interface thread while
// the read thread waits for it (abandoned whenever the interface thread waits for the read
// thread, so neither waits for the other).
#pragma once

#include "CatalogueTypes.h"
#include "ChannelTable.h"
#include "DecodeThread.h"
#include "InterfaceThreadCall.h"
#include "PlaybackHosts.h"
#include "ReadThread.h"
#include "RenderThread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>

namespace korvex {
class Reader;
}

namespace korvex::player {

class PlaybackSession : public QObject, public ChannelTableHost, public PaneLayoutHost {
    Q_OBJECT
public:
    // Decoding gets this head start before the clock starts: channel pictures waiting, or time.
    static constexpr int kHeadStartPictures = 8;
    static constexpr int kHeadStartLimitMs = 1000;

    // `store` must outlive the session.
    explicit PlaybackSession(Reader* store, QObject* parent = nullptr);
    ~PlaybackSession() override;

    Reader* store() const { return store_; }
    // May stay unset: channel changes and slow decoding are then only logged.
    void setViewHost(PlaybackViewHost* host) { viewHost_ = host; }

    // The kind of media the store holds (bank or per-recording); set after opening media.
    void setMediaKind(int kind);
    int mediaKind() const { return mediaKind_; }
    // Takes the store's channels for the opened media and tells the view host.
    void loadChannels();
    // Replaces the channel list (one entry per channel) and tells the view host.
    void setChannels(const ChannelTable& channels);
    // One entry per channel, unknown picture sizes set to 1280 x 720.
    ChannelTable channels() const;
    int channelCount() const;
    bool hasMedia() const;

    // What the panes show: the decode thread decodes only the channel shown alone. Layout
    // codes as PaneLayoutHost's.
    void setPaneLayout(int mode, int selected);

    // Plays catalogue entry `index` from its start, forwards. Reading and decoding start at
    // once; the clock starts once decoding has its head start, from the event loop (nothing
    // waits here). False when the entry cannot be read.
    bool playEntry(int index);
    // Plays catalogue entry `index` backwards from its end.
    bool playEntryBackward(int index);
    // Loads entry `index` and starts reading and decoding only: no clock, no picture leaves
    // the decode queues (for measuring decoding). False when the entry cannot be read.
    bool decodeEntry(int index);

    void play();
    void playBackward();
    void pause();
    void resume();
    void stepForward();
    void stepBackward();
    void fastForward();
    void fastBackward();
    // The next or previous bank or recording, in the direction playback runs; wraps round.
    void nextUnit();
    void previousUnit();
    // Within the entry being read: decoding emptied, sound reopened, reading repositioned at
    // the channel-0 key frame near `seconds`.
    void seekTo(int index, int64_t seconds);
    void setSpeedFactor(double factor);
    // Stops render, decode and read threads, in that order, and cancels a pending start.
    void stopAll();

    // kReadForward or kReadBackward: the direction of the last play command.
    int direction() const { return direction_; }
    bool isStartPending() const { return startTimer_.isActive(); }
    // The entry being read and its capture span (seconds since the epoch).
    int currentIndex() const { return read_.currentIndex(); }
    int64_t unitStartTime() const { return read_.unitStartTime(); }
    int64_t unitEndTime() const { return read_.unitEndTime(); }

    // The threads, for what only they know (play mode, queues, volume); sequences go through
    // the session.
    ReadThread& readThread() { return read_; }
    DecodeThread& decodeThread() { return decode_; }
    RenderThread& renderThread() { return render_; }
    const ReadThread& readThread() const { return read_; }
    const RenderThread& renderThread() const { return render_; }

private:
    // ChannelTableHost (read thread)
    ChannelTable channelTable() const override;
    void rebuildChannels(const ChannelTable& channels) override;
    // PaneLayoutHost (decode thread)
    int layoutMode() const override { return layoutMode_; }
    int selectedPane() const override { return selectedPane_; }
    void decodingTooSlow(int channelCount) override;

    // Interface thread: the list and the threads' channel counts, then the view host.
    void applyChannels(const ChannelTable& channels);
    // Per-recording media: follows the channels of the recording the read thread loaded.
    void followLoadedChannels();
    bool loadEntry(int index);
    void startDecoding();
    void waitForHeadStart();
    void startClock();
    // A command arriving during the head start acts on a running clock.
    void finishPendingStart();
    // Restarts reading and decoding at the last key frame shown, in the given direction.
    void restartAtKeyFrame(bool backward);
    // Finishes a pending start and, when reading runs the other way, restarts it in `direction`
    // at the key frame shown (`restarted`). False without media: nothing to turn.
    bool turnTo(int direction, bool* restarted);
    void moveToUnit(int step);
    void startReadingAt(int index, uint64_t serial, bool backward, bool force);
    void stopReading();
    int catalogueSize() const;

    Reader* store_;
    PlaybackViewHost* viewHost_ = nullptr;
    ReadThread read_;
    DecodeThread decode_;
    RenderThread render_;

    // Interface thread only.
    int mediaKind_ = kBankMedia;
    int direction_ = kReadForward;
    QTimer startTimer_;
    QElapsedTimer headStart_;

    // The channel list: written on the interface thread, read by the read thread.
    mutable QMutex channelsMutex_;
    ChannelTable channels_; // guarded by channelsMutex_

    // The pane layout: written on the interface thread, read by the decode thread.
    std::atomic<int> layoutMode_{2};
    std::atomic<int> selectedPane_{0};

    InterfaceThreadCall interfaceCall_{this};
};

} // namespace korvex::player
