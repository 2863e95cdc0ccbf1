#pragma once
// The temporary folder a test program works in, so that it leaves nothing behind in the folder it
// was started from: made under TMPDIR (/tmp without it), entered as the working folder, named as
// TMPDIR to what the tests start, and removed with all it holds when the program ends, or when
// SIGTERM, SIGINT or SIGHUP ends it (EndingSignals). The suites' own processes (SuiteProcesses)
// make theirs inside it, so one that dies leaves its folder where this one is removed.

#include <filesystem>

class ScratchFolder
{
public:
    // program names the folder (its base name first), so that a folder left by a killed run says
    // whose it was.
    explicit ScratchFolder(const char* program);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Whether the folder was made and entered.
    bool Entered() const { return !m_root.empty(); }
    // The folder, an absolute path.
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_started;
};
