#include "StopSignals.h"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace korvex::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written before the handlers are installed, read only by them afterwards.
int terminalFd = -1;
termios terminalSettings{};

volatile sig_atomic_t deferred = 0;
volatile sig_atomic_t pending = 0;

// Async-signal-safe: tcgetattr and tcsetattr only.
void restoreTerminal() {
    if (terminalFd < 0)
        return;
    termios now{};
    if (tcgetattr(terminalFd, &now) != 0)
        return;
    // Only when the echo was taken away: a tool running in the background must not touch a
    // terminal someone else is using.
    if ((now.c_lflag & ECHO) == (terminalSettings.c_lflag & ECHO))
        return;
    tcsetattr(terminalFd, TCSANOW, &terminalSettings);
}

void onStopSignal(int signal) {
    restoreTerminal();
    if (deferred) {
        pending = signal;
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void installStopSignals() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        if (tcgetattr(fd, &terminalSettings) == 0)
            terminalFd = fd;
        else
            ::close(fd);
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals)
        sigaddset(&action.sa_mask, s);
    // No SA_RESTART: a prompt blocked in read() returns, and restores its own terminal state.
    action.sa_flags = 0;
    for (int s : kStopSignals) {
        struct sigaction previous {};
        // A signal ignored by whoever started the tool (nohup) stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void deferStopSignals(bool defer) {
    deferred = defer ? 1 : 0;
}

int pendingStopSignal() {
    return pending;
}

void dieOfStopSignal(int signal) {
    restoreTerminal();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace korvex::cli
