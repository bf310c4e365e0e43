// Playing a card through the product's PlaybackSession in the player tests: a collector in the
// test's event loop receives, checks and frees every presented picture, and a view host records
// what the session tells the window.
#pragma once

#include "PlaybackHosts.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "ReferenceDecode.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <atomic>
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

// The window's side: what the session told it.
struct RecordingViewHost : player::PlaybackViewHost {
    void channelsChanged(const ChannelTable& channels) override {
        table = channels;
        ++rebuilds;
    }
    void decodingTooSlow(int) override { ++tooSlowCalls; }
    ChannelTable table;
    int rebuilds = 0;
    int tooSlowCalls = 0;
};

// Captures the debug lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString& text) const;
};

// A session over `store` with its channels loaded and its pictures going to `collector`.
struct PlayedCard {
    explicit PlayedCard(Reader& store);
    ~PlayedCard();

    RecordingViewHost host;
    player::PlaybackSession session;
    Collector collector;
};

// Runs the event loop until `done` holds or `timeoutMs` passed; whether it held. The limit
// only ends a test that would otherwise hang.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000);
void runFor(int ms);

// Capture span over wall span of a run of pictures (the playback speed they were shown at).
double pace(const std::vector<Shown>& run);

} // namespace korvex::test
