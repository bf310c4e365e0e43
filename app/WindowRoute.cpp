// The route on the map: the GPS fixes of the playing entry, read on a worker thread from a store
// of its own (playback keeps the window's store), drawn under the vehicle marker; a tap on it
// seeks playback there.
#include "KorvexViewerMainDialog.h"

#include "EventItems.h"
#include "MapWidget.h"
#include "MediaOpener.h"
#include "PlaybackSession.h"
#include "Reader.h"
#include "RouteCollector.h"

#include <QThread>

namespace korvex {

namespace {

MapRoute mapRouteOf(const Route& route) {
    MapRoute out;
    for (const RoutePoint& p : route.points)
        if (p.valid())
            out.points.push_back({p.fix.latitude, p.fix.longitude, p.recordMs()});
    for (const RouteEvent& e : route.events) {
        // The event is drawn where the vehicle was at its moment: the first fix from then on.
        for (const MapRoutePoint& p : out.points)
            if (p.timeMs >= e.sec * 1000) {
                out.events.push_back({p, e.label});
                break;
            }
    }
    return out;
}

} // namespace

void KorvexViewerMainDialog::showEntryRoute(int index) {
    stopRouteWorker();
    map_->setRoute(MapRoute{});
    int64_t start = 0, end = 0;
    if (mediaKind_ == kBankMedia) {
        const std::vector<BankEntry> banks = reader_->bankCatalogue();
        if (index < 0 || size_t(index) >= banks.size())
            return;
        start = banks[size_t(index)].startTime;
        end = banks[size_t(index)].endTime;
    } else {
        const std::vector<RecordingDescriptor> recordings = reader_->recordingCatalogue();
        if (index < 0 || size_t(index) >= recordings.size())
            return;
        start = recordings[size_t(index)].startEpoch();
        end = recordings[size_t(index)].endEpoch();
    }
    const QString root = reader_->rootPath();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    routeStop_ = stop;
    routeWorker_ = QThread::create([this, root, start, end, stop] {
        Reader store;
        // A protected card was opened by the window already; the worker never asks again, so
        // such a card simply shows no route.
        store.setPasswordPrompt([](const PasswordRequest&) { return false; });
        if (!::korvex::openMediaPath(store, root).ok || stop->load())
            return;
        const MapRoute route =
            mapRouteOf(collectRoute(store, start, end, [stop] { return stop->load(); }));
        QMetaObject::invokeMethod(
            this,
            [this, route, stop] {
                if (!stop->load())
                    map_->setRoute(route);
            },
            Qt::QueuedConnection);
    });
    routeWorker_->start();
}

void KorvexViewerMainDialog::stopRouteWorker() {
    if (routeStop_)
        routeStop_->store(true);
    if (routeWorker_ != nullptr) {
        routeWorker_->wait();
        delete routeWorker_;
        routeWorker_ = nullptr;
    }
}

void KorvexViewerMainDialog::seekToRoutePoint(qint64 timeMs) {
    if (session_ && session_->readThread().isRunning())
        seekTo(session_->currentIndex(), timeMs / 1000);
}

} // namespace korvex
