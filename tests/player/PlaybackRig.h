// The three playback threads wired as the window wires them, with a collector in the test's
// event loop that receives, checks and frees every presented picture.
#pragma once

#include "DecodeThread.h"
#include "PlaybackHosts.h"
#include "ReadThread.h"
#include "Reader.h"
#include "ReferenceDecode.h"
#include "RenderThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace korvex::test {

struct Shown {
    RecordHeader header{};
    QByteArray md5;
    int width = 0;
    int height = 0;
    int64_t wallMs = 0; // when the collector received it
    int64_t timeMs() const { return int64_t{header.sec} * 1000 + header.usec / 1000; }
};

class Collector : public QObject {
    Q_OBJECT
public:
    explicit Collector(QObject* parent = nullptr);
    std::vector<Shown> shown;
    std::vector<Shown> ofChannel(int channel, size_t from = 0) const;
    QElapsedTimer wall;

public slots:
    void take(korvex::H26xFrameItem* item);
};

// The window's side of the hosts: a fixed layout and a record of the calls.
struct TestHosts : player::PaneLayoutHost, player::ChannelTableHost {
    int layoutMode() const override { return layout; }
    int selectedPane() const override { return selected; }
    void decodingTooSlow(int) override { ++tooSlowCalls; }
    ChannelTable channelTable() const override { return table; }
    void rebuildChannels(const ChannelTable& channels) override {
        table = channels;
        ++rebuilds;
    }
    std::atomic<int> layout{2};
    std::atomic<int> selected{0};
    std::atomic<int> tooSlowCalls{0};
    std::atomic<int> rebuilds{0};
    ChannelTable table;
};

// Captures the debug lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString& text) const;
};

class PlaybackRig {
public:
    PlaybackRig(Reader& store, const ChannelTable& channels);
    ~PlaybackRig();

    void playForward(int index);
    void playBackward(int index);
    void stopAll();
    // The window's seek: decoding paused and emptied, sound reopened, reading repositioned.
    void seek(int64_t seconds);

    // Runs the event loop until `done` holds or `timeoutMs` passed; whether it held.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000);
    void runFor(int ms);

    Reader& store;
    TestHosts hosts;
    ChannelTable channels;
    player::ReadThread read;
    player::DecodeThread decode;
    player::RenderThread render;
    Collector collector;
};

// Capture span over wall span of a run of pictures (the playback speed they were shown at).
double pace(const std::vector<Shown>& run);

} // namespace korvex::test
