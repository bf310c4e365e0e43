// Driving dialogs as a user would in the tests: let the event loop run until something has
// happened, and keep pictures of the dialogs for people to look at.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <functional>

namespace korvex::test {

// The limit only ends a test that would otherwise hang; nothing asserts on durations.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return done();
}

// Written when KORVEX_SCREENSHOTS names a folder; otherwise nothing is kept.
inline void keepScreenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KORVEX_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name + ".png");
}

} // namespace korvex::test
