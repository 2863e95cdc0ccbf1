#pragma once
// How a test program ends on SIGTERM, SIGINT or SIGHUP: it passes the signal to the suite's process
// it is running (SuiteProcesses) and waits for it, removes its scratch folder (ScratchFolder) and
// ends with the signal, as the signal's own action would have ended it. The handler makes only
// system calls that are safe in a signal handler; a process forked from the program (a child run
// of a test) leaves the folder to the program. A signal ignored when the program started stays
// ignored.

#include <signal.h>
#include <sys/types.h>

namespace endingsignals
{
// From now on, the signals remove the folder (an absolute path) before they end the program.
void RemoveOnSignal(const char* folder);
// The signals as the program started: they end it without removing anything again.
void Restore();

// The signals handled here, for a signal mask.
sigset_t Signals();
// The suite's process that the signals are passed to (0: none). Recorded with the signals blocked
// from before the process starts, so that none comes between its start and its record.
void SetSuiteProcess(pid_t process);
} // namespace endingsignals
