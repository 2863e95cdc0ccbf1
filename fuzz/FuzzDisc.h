#pragma once
// The disc of the fuzz targets that read through the file system: a scratch host folder made
// once per process (in memory where the host has a memory file system: writes there are fast),
// indexed again after each input is written to it. Log lines are dropped.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Console/DVD.h"
#include "GameCube/GCFileSystem.h"

class FuzzDisc
{
public:
    FuzzDisc()
    {
        std::string name = (ScratchRoot() / "fuzzdisc-XXXXXX").string();
        m_root = mkdtemp(name.data());
        FileIO::Init(new QuietFileSystem);
    }
    ~FuzzDisc()
    {
        FileIO::Cleanup();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    FuzzDisc(const FuzzDisc&) = delete;
    FuzzDisc& operator=(const FuzzDisc&) = delete;

    // Writes a file at a path relative to the folder (making its folders).
    void File(const std::string& path, const void* data, size_t size) const
    {
        const std::filesystem::path full = m_root / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
    }
    void File(const std::string& path, const std::string& text) const { File(path, text.data(), text.size()); }
    static std::filesystem::path ScratchRoot()
    {
        std::error_code error;
        return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    }
    // Indexes the folder as the disc.
    bool Insert() const { return DVDSetRoot(m_root.c_str()); }

private:
    struct QuietFileSystem : GCFileSystem
    {
        FSRESULT LogOutput(const char*) override { return FS_OK; }
    };
    std::filesystem::path m_root;
};
