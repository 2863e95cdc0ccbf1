#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Console/OS.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__)
#define VEK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VEK_LEAK_CHECK 1
#endif
#endif

#ifdef VEK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// Set from a signal handler, read by the halt: it must need no lock.
std::atomic<int> s_nHaltSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Ends the process by the signal's default action; should the signal not end it, with the status
// a shell gives a process the signal ended.
[[noreturn]] void EndBySignal(int signal)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// True when the leak checker of a sanitizer build finds memory that nothing refers to any more
// (its report goes to the error output). Ending through _exit skips the check the sanitizer makes
// at exit, so it is made here; other builds have no checker.
bool LeaksFound()
{
#ifdef VEK_LEAK_CHECK
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}
}

void OSPanic(const char* file, int line, const char* message)
{
    const char* text = message ? message : "";
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: %s\n", file ? file : "?", line, text);
    std::fflush(stderr);
    const bool orderly = std::strcmp(text, "Thanks for playing") == 0;
    const bool leaks = LeaksFound();
    // Read last, so that a signal that came at any time before this point counts.
    const int haltSignal = s_nHaltSignal.load();
    if (orderly && !leaks && haltSignal)
        EndBySignal(haltSignal);
    _exit(orderly && !leaks ? 0 : 1);
}

void OSSetHaltSignal(int signal)
{
    s_nHaltSignal.store(signal);
}
