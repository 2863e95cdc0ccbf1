#pragma once
// A run of the game in a child process (the game runs once a process), for the tests that compare
// two runs: the child's lines come back through a file. A signal that ends the test program ends
// the child first (EndingSignals).

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/EndingSignals.h"

// The lines run makes in a child process, handed back through the file; empty when run reported
// failure or the child did not end well.
inline std::vector<std::string> LinesOfAChildRun(const char* file, const std::function<bool(std::vector<std::string>&)>& run)
{
    const int status = endingsignals::WaitPassingSignals(endingsignals::StartForked([file, &run] {
        std::vector<std::string> lines;
        const bool bRan = run(lines);
        std::FILE* f = std::fopen(file, "w");
        if (!f)
            return 1;
        for (const std::string& line : lines)
            std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
        return bRan ? 0 : 1;
    }));
    std::vector<std::string> lines;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
