#pragma once
// How a test program ends on SIGTERM, SIGINT or SIGHUP: it passes the signal to the processes it
// started (a suite's process, SuiteProcesses; a run of the game, which ends in order on SIGTERM
// and SIGINT), waits for them, removes its scratch folder (ScratchFolder) and ends with the
// signal, as the signal's own action would have ended it. The handler makes only system calls
// that are safe in a signal handler; a process forked from the program (a child run of a test)
// ends at once and leaves the folder to the program. A signal ignored when the program started
// stays ignored.

#include <signal.h>
#include <sys/types.h>

#include <functional>

namespace endingsignals
{
// From now on, the signals remove the folder (an absolute path) before they end the program.
void RemoveOnSignal(const char* folder);
// The signals as the program started: they end it without removing anything again.
void Restore();

// The signals handled here, for a signal mask.
sigset_t Signals();

// Starts a process with start and passes the signals to it from then on, until its end is taken
// with WaitPassingSignals. The signals wait from before the process starts until it is recorded as
// one they are passed to: start gives the process the signal mask it is handed (the one the
// caller had) and returns its id, or -1 with errno set. The process's id, or -1 with errno set.
pid_t StartPassingSignals(const std::function<pid_t(const sigset_t& mask)>& start);
// Waits for the end of a process StartPassingSignals started, and forgets it: its wait status, or
// -1 with errno set.
int WaitPassingSignals(pid_t process);
// Starts body in a forked process, as StartPassingSignals starts one; the process ends with _exit
// of body's result (body may also replace it with exec). Should the program end without passing
// it a signal (killed), the process is killed too.
pid_t StartForked(const std::function<int()>& body);
} // namespace endingsignals
