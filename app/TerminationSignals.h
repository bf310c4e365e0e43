// Ctrl+C (SIGINT) and SIGTERM from the terminal that started the viewer end it the way closing
// its window does: the playback threads stop and the program returns from its event loop.
//
// A signal handler may do next to nothing, so it only writes the signal number into a pipe;
// a socket notifier on the other end hands it to the interface thread, which does the rest.
// A second signal while the first is being handled takes the default action (ends at once).
#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvex {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process, made on the interface thread.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once a signal arrived (also before the event loop ran).
    bool requested() const { return signal_ != 0; }
    int signalNumber() const { return signal_; }

signals:
    // On the interface thread, once.
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
    int signal_ = 0;
};

} // namespace korvex
