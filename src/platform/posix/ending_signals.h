// SIGTERM, SIGHUP, SIGQUIT and SIGINT end a run as they end any Unix program, by the
// signal, but only once the run's child program is stopped, the files the run made are
// removed and the terminal has its mode back. Ctrl-C at the key wait is a key (the wait
// takes the terminal's signal keys away), so SIGINT there comes only from outside.
//
// The work is done in the handler itself, with async-signal-safe calls alone (kill,
// waitpid, fstatat, open, read, close, unlink, tcsetattr, write, raise) on storage
// filled beforehand; what the handler reads is changed only with the signals blocked
// or by one lock-free store. Blocking the signals for the whole run and taking them at
// safe points instead would hold a signal back for as long as a search's child runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <climits>
#include <csignal>

#include "made_file_record.h"

namespace glypher::platform {

using PosixMadeFiles = MadeFileRecord<PATH_MAX - 1>;

// Removes a made file at its host path as its end says, with async-signal-safe calls only.
void removeMadeFile(const char* hostPath, FileSystem::MadeFileEnd end);

// The files that an ending signal removes: the program's own file system's record.
void removeAtAnEndingSignal(const PosixMadeFiles* madeFiles);

// Sets the handler for each ending signal that the program was not started to ignore,
// the first time it is called; later calls do nothing. Called once the run has
// something to undo, so that a run that makes nothing pays nothing for it.
void handleEndingSignals();

// Holds the ending signals back while it lives: what a handler reads is then changed
// as one step.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// fork, the child noted for an ending signal to stop; the child gets the default
// action of the ending signals back (those ignored from the start stay ignored).
pid_t forkStoppable();
// Waits for a child that forkStoppable made and reaps it: its wait status, or nothing
// when it cannot be had. When the wait itself fails, the child is stopped first, so that
// it writes nothing once the run has gone on. stopFirst stops it at once.
bool waitForChild(pid_t child, int& status, bool stopFirst = false);

// The terminal mode that an ending signal puts back (the key wait's), or none.
void restoreAtAnEndingSignal(const termios* mode);

}  // namespace glypher::platform
