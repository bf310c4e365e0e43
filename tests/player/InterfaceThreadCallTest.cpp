#include "InterfaceThreadCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace korvex {
namespace {

// Runs the event loop until `done` or a generous limit (a hang shows as a failure, not a
// stuck run).
template <typename Done> bool pumpUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

TEST(InterfaceThreadCall, WorkRunsOnTheInterfaceThreadAndTheCallerWaitsForIt) {
    QObject context;
    InterfaceThreadCall call(&context);
    std::atomic<bool> ran{false}, returned{false}, result{false};
    QThread* ranOn = nullptr;
    QThread* worker = QThread::create([&] {
        result = call.run([&] {
            ranOn = QThread::currentThread();
            ran = true;
        });
        // The work was done before run returned.
        EXPECT_TRUE(ran.load());
        returned = true;
    });
    worker->start();
    ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(result.load());
    EXPECT_EQ(ranOn, context.thread());
}

TEST(InterfaceThreadCall, WaitingForTheCallerReleasesItAndDropsItsWork) {
    QObject context;
    InterfaceThreadCall call(&context);
    std::atomic<bool> posted{false}, ran{false}, result{true};
    QThread* worker = QThread::create([&] {
        posted = true;
        result = call.run([&] { ran = true; });
    });
    worker->start();
    while (!posted)
        QThread::yieldCurrentThread();
    {
        // The interface thread waits for the worker without pumping events: it must not hang.
        AbandonedCalls waiting(call);
        worker->wait();
    }
    delete worker;
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.load());
    EXPECT_FALSE(ran.load()) << "abandoned work ran later";
}

} // namespace
} // namespace korvex
