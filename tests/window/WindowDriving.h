// Driving the main window as a user would in the tests: show it on chosen media, double-click
// an entry of the event list, let the event loop run until something happened.
#pragma once

#include "EventMenuWidget.h"
#include "KorvexViewerMainDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvex::test {

// The limit only ends a test that would otherwise hang; nothing asserts on durations.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return done();
}

// A window that looked for media only in `roots`, shown and started.
inline std::unique_ptr<KorvexViewerMainDialog> startWindow(const QStringList& roots) {
    auto window = std::make_unique<KorvexViewerMainDialog>();
    window->setMediaSearchRoots(roots);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

inline void doubleClickRow(KorvexViewerMainDialog& window, int row) {
    auto* table = window.eventList()->findChild<QTableWidget*>("tableWidget");
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->rowCount(), row);
    const QRect cell = table->visualItemRect(table->item(row, 0));
    // The view only takes a double click on the cell it saw pressed.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace korvex::test
