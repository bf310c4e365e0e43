// SIGINT, SIGTERM and SIGHUP for korvex-tool. Whenever one arrives, the terminal gets back the
// settings it had when the tool started (so a password prompt never leaves it without echo).
// Outside a deferred stretch the tool then dies of the signal as it would have anyway; inside
// one (an export writing files) the signal is only noted, so the work can stop, remove what it
// left unfinished and only then die of it.
#pragma once

namespace korvex::cli {

// Remembers the terminal's settings and installs the handlers. Also ignores SIGXFSZ: a file
// grown past the size limit is a write error to report, not a reason to die half-way.
void installStopSignals();

// While deferred, a stop signal is only noted (see pendingStopSignal()); the caller ends the
// process with dieOfStopSignal() once it has cleaned up.
void deferStopSignals(bool defer);

// The signal noted while deferred, or 0.
int pendingStopSignal();

// Ends the process by the noted signal (its default action), as if it had not been deferred.
[[noreturn]] void dieOfStopSignal(int signal);

} // namespace korvex::cli
