#include "GameCube/StopSignals.h"

#include <signal.h>

#include <atomic>

#include "Console/OS.h"

namespace
{
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set in a signal handler and read by the game's loop on another thread: it must need no lock.
std::atomic<int> s_nCaught{0};
static_assert(std::atomic<int>::is_always_lock_free);
}

void StopSignals::Install()
{
    struct sigaction handler = {};
    handler.sa_handler = &StopSignals::OnSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART; // the other threads' reads and waits go on
    for (const int signal : kStopSignals)
    {
        struct sigaction started;
        if (sigaction(signal, nullptr, &started) == 0 && started.sa_handler != SIG_IGN)
            sigaction(signal, &handler, nullptr);
    }
}

int StopSignals::Caught()
{
    return s_nCaught.load();
}

void StopSignals::OnSignal(int signal)
{
    // A second signal, while the run is ending, finds it ending already. The halt learns of the
    // first at once: one that comes after the game has stopped still ends the program by it.
    int none = 0;
    if (s_nCaught.compare_exchange_strong(none, signal))
        OSSetHaltSignal(signal);
}
