#pragma once
// The test program started anew by one of its tests, which watches the run from outside: on the
// arguments, from a folder, with TMPDIR a temporary folder and variables of the test's choosing
// (none of GoogleTest's variables of this run is passed on); its output and errors are read from
// a pipe, line by line. The signals that end a run act on it as on a program started from a shell;
// one that ends the test's own program is passed on to it (EndingSignals).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/EndingSignals.h"

extern char** environ;

// The probe suites of a test that starts the program anew: in each suite, a test of the name that
// runs probe(its suite). They are registered only in a run whose variable is set, so that they are
// no tests of their own. Whether they were registered.
inline bool RegisterProbes(const char* variable, std::initializer_list<const char*> suites, const char* test,
                           void (*probe)(const std::string& suite))
{
    class Probe : public testing::Test
    {
    public:
        Probe(void (*run)(const std::string&), const char* name) : m_pProbe(run), m_szSuite(name) {}
        void TestBody() override { m_pProbe(m_szSuite); }

    private:
        void (*m_pProbe)(const std::string&);
        const char* m_szSuite;
    };
    if (!std::getenv(variable))
        return false;
    for (const char* suite : suites)
        testing::RegisterTest(suite, test, nullptr, nullptr, __FILE__, __LINE__,
                              [probe, suite]() -> testing::Test* { return new Probe(probe, suite); });
    return true;
}

struct StartedTestProgram
{
    pid_t pid = -1;
    int out = -1;
};

// Every variable of this process but TMPDIR, GoogleTest's and those named in variables, then the
// variables: NAME=value sets one, NAME alone leaves it unset.
inline std::vector<std::string> VariablesFor(const std::vector<std::string>& variables)
{
    const auto named = [&variables](const std::string& variable) {
        for (const std::string& given : variables)
            if (variable.rfind(given.substr(0, given.find('=')) + "=", 0) == 0)
                return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** variable = environ; *variable; ++variable)
        if (const std::string v = *variable; v.rfind("TMPDIR=", 0) != 0 && v.rfind("GTEST_", 0) != 0 && !named(v))
            env.push_back(v);
    for (const std::string& given : variables)
        if (given.find('=') != std::string::npos)
            env.push_back(given);
    return env;
}

// The program started; bOwnGroup puts it in a process group of its own (its id the program's),
// so that the processes it starts can be found after it has ended. It starts ignoring the signals
// ignored names, as a background job started from a shell starts ignoring SIGINT: a shell started
// for it ignores them and gives way to it. pid is -1 when it could not be started.
inline StartedTestProgram StartTestProgram(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& variables,
                                           const std::filesystem::path& from, const std::filesystem::path& temp,
                                           bool bOwnGroup = false, std::initializer_list<int> ignored = {})
{
    std::vector<std::string> args = {std::filesystem::read_symlink("/proc/self/exe").string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    if (ignored.size() != 0)
    {
        std::string trap = "trap ''";
        for (const int signal : ignored)
            trap += " " + std::to_string(signal);
        args.insert(args.begin(), {"/bin/sh", "-c", trap + "; exec \"$0\" \"$@\""});
    }
    std::vector<std::string> env = VariablesFor(variables);
    env.push_back("TMPDIR=" + temp.string());
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings)
            p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    int pipeEnds[2];
    StartedTestProgram started;
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return started;
    started.pid = endingsignals::StartPassingSignals([&](const sigset_t&) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, from.c_str());
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        // The signals the runs are sent act as they do on a program started from a shell.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        const sigset_t ending = endingsignals::Signals();
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &ending);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  (bOwnGroup ? POSIX_SPAWN_SETPGROUP : 0));
        pid_t spawned = -1;
        const int error = posix_spawn(&spawned, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        errno = error;
        return error == 0 ? spawned : pid_t(-1);
    });
    close(pipeEnds[1]);
    if (started.pid < 0)
        close(pipeEnds[0]);
    else
        started.out = pipeEnds[0];
    return started;
}

// The next line of the output, waiting until the deadline; false at its end or the deadline.
inline bool NextLine(int out, std::string& pending, std::string& line, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        if (const size_t end = pending.find('\n'); end != std::string::npos)
        {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready = {out, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, size_t(n));
    }
}

// Waits for the program's end and closes its output: its wait status, -1 when there is none.
inline int EndOf(StartedTestProgram& started)
{
    const int status = started.pid < 0 ? -1 : endingsignals::WaitPassingSignals(started.pid);
    if (started.out >= 0)
        close(started.out);
    started = StartedTestProgram();
    return status;
}

// The folders of one run of a test, made under the names the test gives: the one it starts from
// and its TMPDIR.
struct RunFolders
{
    explicit RunFolders(const std::string& name)
        : from(std::filesystem::absolute("from-" + name)), temp(std::filesystem::absolute("temp-" + name))
    {
        std::filesystem::create_directories(from);
        std::filesystem::create_directories(temp);
    }
    std::filesystem::path from;
    std::filesystem::path temp;
};
