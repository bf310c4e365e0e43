/*
 * Wires the test rig. LogCapture installs a Qt message handler that records every message text
 * under a mutex. Collector takes ownership of each picture the render thread emits and records its
 * header, digest, size and arrival time. PlaybackRig builds the read, decode and render threads
 * around one Reader and a TestHosts, exactly as configured for its media kind and channel count.
 * Tests start playback, then pump the event loop with runUntil or runFor so queued pictures reach
 * the collector, and pace compares capture time with wall time.
 */
#include "PlaybackRig.h"

#include "CatalogueTypes.h"
#include "DecodedPicture.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

namespace korvex::test {

namespace {
// Shared between the handler, which may run on any thread, and contains.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&logMutex);
        logLines << text;
    }
    // Lines are only passed on to the earlier handler when KORVEX_TEST_LOG is set; otherwise they
    // are kept quiet.
    if (previousHandler != nullptr && qEnvironmentVariableIsSet("KORVEX_TEST_LOG"))
        previousHandler(type, context, text);
}
} // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&logMutex);
    // Lines from an earlier capture are dropped.
    logLines.clear();
    previousHandler = qInstallMessageHandler(captureLine);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previousHandler);
}

bool LogCapture::contains(const QString& text) const {
    QMutexLocker lock(&logMutex);
    for (const QString& line : logLines)
        if (line.contains(text))
            return true;
    return false;
}

Collector::Collector(QObject* parent) : QObject(parent) {
    wall.start();
}

void Collector::take(korvex::H26xFrameItem* item) {
    // The owning pointer frees the item when take returns, so every received picture is freed
    // here.
    H26xFrameItemPtr owned(item);
    Shown s;
    s.header = owned->header;
    s.md5 = md5Of(owned->data(), owned->size());
    const player::PictureSize size = player::pictureSizeOf(owned->header);
    s.width = size.width;
    s.height = size.height;
    // Milliseconds since the collector was constructed.
    s.wallMs = wall.elapsed();
    shown.push_back(s);
}

std::vector<Shown> Collector::ofChannel(int channel, size_t from) const {
    std::vector<Shown> out;
    for (size_t i = from; i < shown.size(); ++i)
        if (shown[i].header.channel == channel)
            out.push_back(shown[i]);
    return out;
}

PlaybackRig::PlaybackRig(Reader& s, const ChannelTable& table)
    : store(s), channels(table), read(&s), decode(&read), render(&decode) {
    hosts.table = table;
    read.setChannelTableHost(&hosts);
    decode.setPaneLayoutHost(&hosts);
    const int kind = store.mediaKind();
    const int count = static_cast<int>(table.size());
    read.setMediaKind(kind);
    read.setChannelCount(count);
    decode.setMediaKind(kind);
    decode.setChannelCount(count);
    render.setMediaKind(kind);
    render.setChannelCount(count);
    render.setVolume(25); // mixer volume 128: the samples go out unchanged
    // Queued, so take runs in the test thread only while the test pumps events.
    QObject::connect(&render, &player::RenderThread::decodedFrame, &collector, &Collector::take,
                     Qt::QueuedConnection);
}

PlaybackRig::~PlaybackRig() {
    // Render stops first, then decode, then read.
    stopAll();
    // Pictures still on their way belong to the collector.
    QCoreApplication::processEvents();
    // Delivers queued decodedFrame calls that are still pending, so the collector frees those
    // pictures too.
    QCoreApplication::sendPostedEvents();
}

void PlaybackRig::playForward(int index) {
    // The codec is set up only after reading has started.
    read.prepare(index, false);
    read.start();
    ASSERT_EQ(decode.initCodec(channels), 0);
    render.play();
}

void PlaybackRig::playBackward(int index) {
    // startBackward starts reading itself; no separate start call follows.
    read.startBackward(index, 0, true);
    ASSERT_EQ(decode.initCodec(channels), 0);
    render.playBack();
}

void PlaybackRig::stopAll() {
    render.stop();
    decode.stop();
    read.stop();
}

void PlaybackRig::seek(int64_t seconds) {
    decode.pause();
    // Pictures decoded before the seek are discarded while decoding is paused.
    decode.clearQueues();
    render.seekAudio();
    read.seekTo(seconds);
    decode.resume();
}

bool PlaybackRig::runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // done is checked before the limit, so a condition that holds on the last pass still
        // counts.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void PlaybackRig::runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

double pace(const std::vector<Shown>& run) {
    // Fewer than two pictures have no span, giving 0.
    if (run.size() < 2)
        return 0;
    const double capture = double(run.back().timeMs() - run.front().timeMs());
    const double wall = double(run.back().wallMs - run.front().wallMs);
    // Example: capture times spanning 2000 ms shown over 1000 ms of wall time give 2.0; a backward
    // run gives a negative value, and a zero wall span gives 0.
    return wall > 0 ? capture / wall : 0;
}

} // namespace korvex::test
