#include "tests/support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "tests/support/EndingSignals.h"

ScratchFolder::ScratchFolder(const char* program)
{
    std::error_code error;
    std::filesystem::path under = std::filesystem::temp_directory_path(error);
    if (error)
        under = "/tmp";
    // Absolute, so that the processes started in the folder, and a signal's removal, find it.
    under = std::filesystem::absolute(under, error);
    std::string root = (under / (std::filesystem::path(program).filename().string() + "-XXXXXX")).string();
    m_started = std::filesystem::current_path(error);
    if (!mkdtemp(root.data()))
    {
        std::perror(("cannot make the test program's scratch folder " + root).c_str());
        return;
    }
    std::filesystem::current_path(root, error);
    if (error)
    {
        std::fprintf(stderr, "cannot enter the test program's scratch folder %s: %s\n", root.c_str(),
                     error.message().c_str());
        std::filesystem::remove(root, error);
        return;
    }
    setenv("TMPDIR", root.c_str(), 1);
    m_root = root;
    endingsignals::RemoveOnSignal(root.c_str());
}

ScratchFolder::~ScratchFolder()
{
    if (m_root.empty())
        return;
    std::error_code ignored;
    std::filesystem::current_path(m_started, ignored);
    std::filesystem::remove_all(m_root, ignored);
    // A signal that came as the folder was removed removed the rest of it and ended the program.
    endingsignals::Restore();
}
