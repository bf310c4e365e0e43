// Ctrl+C and SIGTERM end the viewer the way its close button does.
#include "Forge.h"
#include "TerminationSignals.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace korvex {
namespace {

TEST(Termination, ASignalReachesTheInterfaceThreadOnce) {
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        TerminationSignals watcher;
        QSignalSpy requested(&watcher, &TerminationSignals::terminationRequested);
        EXPECT_FALSE(watcher.requested());
        ASSERT_EQ(::raise(number), 0); // handled: the test process lives on
        EXPECT_TRUE(watcher.requested() || requested.wait(10000));
        QTest::qWait(50);
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested.at(0).at(0).toInt(), number);
        EXPECT_EQ(watcher.signalNumber(), number);
    }
}

// The real program under the test's display: started on a card, ended by SIGTERM from outside.
TEST(Termination, SigtermEndsARunningViewerCleanly) {
    QTemporaryDir dir;
    forge::BankCardLayout layout;
    layout.channelCount = 1;
    forge::ForgeBank bank;
    bank.startTime = 1797057000;
    bank.channels = 1;
    bank.channelInfo = 1;
    bank.framesPerChannel = 4;
    layout.banks = {bank};
    ASSERT_EQ(forge::writeBankCard(dir.path(), layout), 0);

    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This test is about the way out; leaks are the in-process tests' business, and the
    // display and GL libraries of a whole program hold allocations of their own at exit.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    viewer.setProcessEnvironment(environment);
    viewer.start(QStringLiteral(KORVEX_VIEWER_BINARY), {dir.path()});
    ASSERT_TRUE(viewer.waitForStarted(30000));

    // Up once the card given on the command line is loaded.
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("real max channel") && viewer.state() == QProcess::Running &&
           timer.elapsed() < 120000) {
        viewer.waitForReadyRead(500);
        output += viewer.readAllStandardError();
    }
    ASSERT_TRUE(output.contains("real max channel")) << output.constData();

    ::kill(static_cast<pid_t>(viewer.processId()), SIGTERM);
    ASSERT_TRUE(viewer.waitForFinished(120000)) << "the viewer did not end after SIGTERM";
    output += viewer.readAllStandardError();
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(viewer.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("Signal 15: stopping playback and quitting")) << output.constData();
    EXPECT_FALSE(output.contains("ERROR: AddressSanitizer")) << output.constData();
}

} // namespace
} // namespace korvex
