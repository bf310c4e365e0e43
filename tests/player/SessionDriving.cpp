/*
 * Helpers for driving a PlaybackSession in the player tests. Log capture swaps in a process-wide
 * message handler that stores every line in a shared list under a mutex, and the previous handler
 * is put back on destruction. The collector receives each picture from the render thread through a
 * queued connection, records its header, hash, size and arrival time, and frees it. The pump loops
 * run the Qt event loop in 5 ms slices with 1 ms sleeps between them, which is what lets queued
 * pictures reach the collector.
 */
#include "SessionDriving.h"

#include "DecodedPicture.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace korvex::test {

namespace {
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&logMutex);
        logLines << text;
    }
    // Lines reach the previous handler only when KORVEX_TEST_LOG is set; otherwise they are only
    // captured.
    if (previousHandler != nullptr && qEnvironmentVariableIsSet("KORVEX_TEST_LOG"))
        previousHandler(type, context, text);
}
} // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&logMutex);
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
    // wallMs is measured from the collector's construction, and pace compares capture time against
    // these arrival times.
    wall.start();
}

void Collector::take(korvex::H26xFrameItem* item) {
    // Wrapping the item in the owning pointer frees the picture when take returns.
    H26xFrameItemPtr owned(item);
    Shown s;
    s.header = owned->header;
    s.md5 = md5Of(owned->data(), owned->size());
    const player::PictureSize size = player::pictureSizeOf(*owned);
    s.width = size.width;
    s.height = size.height;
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

PlayedCard::PlayedCard(Reader& store) : session(&store) {
    session.setViewHost(&host);
    session.setMediaKind(store.mediaKind());
    session.loadChannels();
    session.renderThread().setVolume(25); // mixer volume 128: the samples go out unchanged
    // With a queued connection, take runs in the test thread, and only while that thread processes
    // events.
    QObject::connect(&session.renderThread(), &player::RenderThread::decodedFrame, &collector,
                     &Collector::take, Qt::QueuedConnection);
}

PlayedCard::~PlayedCard() {
    session.stopAll();
    // Pictures still on their way belong to the collector.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // done is checked before each slice, so a run can go past timeoutMs by up to one slice.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// For example, a capture span of 3000 ms shown over 1500 ms of wall time gives 2.0. Fewer than two
// pictures, or no wall time between them, gives 0.
double pace(const std::vector<Shown>& run) {
    if (run.size() < 2)
        return 0;
    const double capture = double(run.back().timeMs() - run.front().timeMs());
    const double wall = double(run.back().wallMs - run.front().wallMs);
    return wall > 0 ? capture / wall : 0;
}

} // namespace korvex::test
