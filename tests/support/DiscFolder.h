#pragma once
// A scratch host folder that tests fill with files and make the disc. Each one has a name of its
// own, so that a test may make several.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Console/DVD.h"

class DiscFolder
{
public:
    DiscFolder()
    {
        char name[] = "disc-XXXXXX";
        m_root = std::filesystem::absolute(mkdtemp(name));
    }
    ~DiscFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    DiscFolder(const DiscFolder&) = delete;
    DiscFolder& operator=(const DiscFolder&) = delete;

    // Writes a file (making its folders) at a path relative to the folder.
    void File(const std::string& path, const std::string& content) const
    {
        const std::filesystem::path full = m_root / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
    }
    void Folder(const std::string& path) const { std::filesystem::create_directories(m_root / path); }
    void Link(const std::string& path, const std::filesystem::path& target) const
    {
        std::filesystem::create_symlink(target, m_root / path);
    }
    // Indexes the folder as the disc.
    bool Insert() const { return DVDSetRoot(m_root.c_str()); }

    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

// count bytes whose value at offset i is (i * 7 + i / 251) & 255, so any misplaced byte shows.
inline std::string PatternBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 7 + i / 251) & 255);
    return bytes;
}
