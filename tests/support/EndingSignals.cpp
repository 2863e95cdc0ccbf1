#include "tests/support/EndingSignals.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace
{
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long the processes passed the signal have to end before they are killed.
constexpr int kPassedGraceMs = 10000;
// How many processes the program's threads may run at once with the signals passed to them.
constexpr int kMostPassedTo = 8;
// How deep the scratch folder's folders are removed.
constexpr int kDeepest = 32;

char g_folder[PATH_MAX];
pid_t g_program = 0;
// The processes the signals are passed to: 0 is a free place, -1 one taken for a process starting.
std::atomic<pid_t> g_passedTo[kMostPassedTo];
std::atomic<bool> g_ending{false};
struct sigaction g_started[sizeof kSignals / sizeof kSignals[0]];
bool g_handled[sizeof kSignals / sizeof kSignals[0]];

// Removes what the open folder holds, folders to the depth; system calls only. Entries removed
// while the folder is read may be skipped by the read, so it is read again until a reading removes
// nothing (a few times at most: threads of the program may still be writing in it).
void Empty(int folder, int depth)
{
    alignas(dirent64) char entries[1024];
    bool bRemoved = true;
    for (int reading = 0; bRemoved && reading < 8; ++reading)
    {
        bRemoved = false;
        if (lseek(folder, 0, SEEK_SET) != 0)
            return;
        for (ssize_t n; (n = getdents64(folder, entries, sizeof entries)) > 0;)
            for (ssize_t at = 0; at < n;)
            {
                const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                if (unlinkat(folder, name, 0) == 0)
                {
                    bRemoved = true;
                    continue;
                }
                if ((errno != EISDIR && errno != EPERM) || depth >= kDeepest)
                    continue;
                const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0)
                    continue;
                Empty(inner, depth + 1);
                close(inner);
                if (unlinkat(folder, name, AT_REMOVEDIR) == 0)
                    bRemoved = true;
            }
    }
}

void Pause(long ms)
{
    const timespec step = {0, ms * 1000 * 1000};
    nanosleep(&step, nullptr);
}

// Removes the scratch folder. The program's other threads run on meanwhile and may still write in
// it: it is emptied again while it holds what they wrote, for a while.
void RemoveFolder()
{
    if (g_folder[0] == '\0')
        return;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int folder = open(g_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return;
        Empty(folder, 0);
        close(folder);
        if (rmdir(g_folder) == 0 || errno != ENOTEMPTY)
            return;
        Pause(10);
    }
}

// Passes the signal to the processes recorded and waits for them; kills those that have not
// ended in the grace time.
void PassOn(int signal)
{
    pid_t passed[kMostPassedTo];
    int n = 0;
    for (std::atomic<pid_t>& place : g_passedTo)
        if (const pid_t process = place.load(); process > 0 && kill(process, signal) == 0)
            passed[n++] = process;
    for (int waited = 0;; waited += 10)
    {
        int left = 0;
        for (int i = 0; i < n; ++i)
        {
            if (passed[i] == 0)
                continue;
            const pid_t ended = waitpid(passed[i], nullptr, WNOHANG);
            if (ended == passed[i] || (ended < 0 && errno != EINTR))
            {
                passed[i] = 0;
                continue;
            }
            ++left;
            if (waited == kPassedGraceMs)
                kill(passed[i], SIGKILL);
        }
        if (left == 0)
            return;
        Pause(10);
    }
}

// Takes a free place for a process to pass the signals to; -1 when none is free.
int TakePlace()
{
    for (int i = 0; i < kMostPassedTo; ++i)
        if (pid_t free = 0; g_passedTo[i].compare_exchange_strong(free, -1))
            return i;
    return -1;
}

// Ends this process with the signal, as its own action would.
[[noreturn]] void EndWith(int signal)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    raise(signal);                            // pending while the handler blocks it,
    sigprocmask(SIG_UNBLOCK, &just, nullptr); // and taken here
    _exit(128 + signal);
}

void OnEndingSignal(int signal)
{
    if (getpid() != g_program)
        EndWith(signal);
    // A second signal, taken on another thread while the first is handled, is left to the first,
    // which ends the program.
    if (g_ending.exchange(true))
        return;
    PassOn(signal);
    RemoveFolder();
    EndWith(signal);
}
} // namespace

namespace endingsignals
{
void RemoveOnSignal(const char* folder)
{
    const size_t length = std::strlen(folder);
    if (length >= sizeof g_folder)
        return;
    std::memcpy(g_folder, folder, length + 1);
    g_program = getpid();
    struct sigaction handler = {};
    handler.sa_handler = OnEndingSignal;
    handler.sa_mask = Signals();
    handler.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    {
        g_handled[i] = false;
        if (sigaction(kSignals[i], nullptr, &g_started[i]) != 0 || g_started[i].sa_handler == SIG_IGN)
            continue;
        g_handled[i] = sigaction(kSignals[i], &handler, nullptr) == 0;
    }
}

void Restore()
{
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        if (g_handled[i])
            sigaction(kSignals[i], &g_started[i], nullptr);
}

sigset_t Signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kSignals)
        sigaddset(&signals, signal);
    return signals;
}

pid_t StartPassingSignals(const std::function<pid_t(const sigset_t& mask)>& start)
{
    const sigset_t ending = Signals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    const int place = TakePlace();
    pid_t process = -1;
    if (place < 0)
        errno = EAGAIN;
    else
        process = start(before);
    const int startError = errno;
    if (place >= 0)
        g_passedTo[place].store(process > 0 ? process : 0);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = startError;
    return process > 0 ? process : -1;
}

int WaitPassingSignals(pid_t process)
{
    if (process <= 0)
    {
        errno = ECHILD;
        return -1;
    }
    // Waits for its end without taking its status, so that the process is forgotten while its id
    // is still its own: no signal is passed to another process given the id since.
    siginfo_t ended;
    while (waitid(P_PID, id_t(process), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR)
    {
    }
    for (std::atomic<pid_t>& place : g_passedTo)
        if (pid_t recorded = process; place.compare_exchange_strong(recorded, 0))
            break;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(process, &status, 0)) < 0 && errno == EINTR)
    {
    }
    return waited == process ? status : -1;
}

pid_t StartForked(const std::function<int()>& body)
{
    return StartPassingSignals([&body](const sigset_t& mask) {
        const pid_t program = getpid();
        const pid_t process = fork();
        if (process != 0)
            return process;
        // Killed when the thread that forked it ends, which waits for it unless the program is
        // killed; and at once if that came before the order took effect.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != program)
            _exit(127);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        _exit(body());
    });
}
} // namespace endingsignals
