#pragma once
// Runs of the game program itself on the sample data set, for the tests that check what it logs
// and the frames it writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/EndingSignals.h"
#include "tests/support/TestPaths.h"

// Starts the game program with the arguments (as a shell reads them); its log goes to <name>.out
// and its errors to <name>.err. Its id, -1 when it could not be started. The shell gives way to
// the game (exec), so that a signal that ends the test program reaches the game, which ends in
// order before the program does (EndingSignals). The game takes SIGINT, SIGTERM and SIGHUP as when
// a shell starts it, even where the test program was started ignoring them (a background job,
// nohup). prepare, when given, runs in the started process before the game replaces it: a limit
// of the test's choosing.
inline pid_t StartProgram(const std::string& args, const std::string& name, void (*prepare)() = nullptr)
{
    const std::string program = BuildFolder().string() + "/GameCube/vek";
    const std::string command = "exec '" + program + "' " + args + " >" + name + ".out 2>" + name + ".err";
    return endingsignals::StartForked([&command, prepare] {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &byDefault, nullptr);
        if (prepare)
            prepare();
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

// Waits for the end of a run StartProgram started: its exit status, or -1 when it did not exit.
inline int ProgramStatus(pid_t program)
{
    const int raw = endingsignals::WaitPassingSignals(program);
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs the game program as StartProgram starts it: the exit status, or -1 when it did not exit.
inline int RunProgram(const std::string& args, const std::string& name)
{
    return ProgramStatus(StartProgram(args, name));
}

// The lines of a run's log.
inline std::vector<std::string> ProgramLog(const std::string& name)
{
    std::ifstream log(name + ".out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

// How many times each line of a log was said. The dialog log says a report that comes again once,
// and at the end of the run "Repeated <n> times after the first: <its line>": n times more.
inline std::map<std::string, long> TimesSaid(const std::vector<std::string>& lines)
{
    const std::string repeated = "Repeated ", after = " times after the first: ";
    std::map<std::string, long> said;
    for (const std::string& line : lines)
    {
        const std::size_t at = line.find(after);
        char* end = nullptr;
        const long times = line.rfind(repeated, 0) == 0 && at != std::string::npos
                               ? std::strtol(line.c_str() + repeated.size(), &end, 10)
                               : 0;
        if (end == line.c_str() + at && times > 0)
            said[line.substr(at + after.size())] += times;
        else
            ++said[line];
    }
    return said;
}

// Success when no line of the log was said more than `most` times; else the lines that were, with
// how often.
inline testing::AssertionResult NoLineSaidOver(const std::vector<std::string>& lines, long most)
{
    testing::AssertionResult result = testing::AssertionSuccess();
    for (const auto& [line, times] : TimesSaid(lines))
        if (times > most)
        {
            if (result)
                result = testing::AssertionFailure() << "said more than " << most << " times:";
            result << "\n  " << times << " times: " << line;
        }
    return result;
}

// The frame images of a folder, in presentation order.
inline std::vector<std::filesystem::path> FrameFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator(folder))
        files.push_back(file.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the game program with the arguments, writing its frames into the folder (emptied first; the
// log goes to <folder>.out): the frame files, none when the run did not end in order.
inline std::vector<std::filesystem::path> RunForFrames(const std::string& args, const std::string& folder)
{
    std::filesystem::remove_all(folder);
    if (RunProgram(args + " --frames-out " + folder, folder) != 0)
        return {};
    return FrameFiles(folder);
}

// The sum of a frame's colour bytes.
inline long Brightness(const std::vector<std::uint8_t>& frame)
{
    long sum = 0;
    for (std::uint8_t b : frame)
        sum += b;
    return sum;
}
