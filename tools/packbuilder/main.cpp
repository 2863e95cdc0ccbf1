// packbuilder: writes a resource pack from a folder of files.
//
//   packbuilder [-z] <pack file> <data folder> [<folder> ...]
//
// Each folder under the data folder (the named ones, or every folder that holds files) becomes
// one root of the pack, named by its path under the data folder ("Graphics\Textures\GC"), with
// the files directly in it as entries. -z compresses every payload with zlib.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Common/base/FileIO.h"
#include "tools/packbuilder/HostFileSystem.h"
#include "tools/packbuilder/PackBuilder.h"
#include "tools/ToolOptions.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kUsage =
    "usage: packbuilder [-z] <pack file> <data folder> [<folder> ...]\n"
    "Writes a resource pack from a folder of files: each folder under the data folder (the named\n"
    "ones, or every folder that holds files) becomes one root of the pack, with the files directly\n"
    "in it as entries. -z compresses every payload with zlib.\n";

// The folder's path under the data folder, written as the engine writes folders; a folder named
// with "." steps or a separator at its end names the same root.
std::string RootName(const fs::path& folder, const fs::path& data)
{
    fs::path relative = folder.lexically_normal().lexically_relative(data.lexically_normal());
    if (!relative.has_filename())
        relative = relative.parent_path();
    std::string name = relative.generic_string();
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

bool ReadRoot(const fs::path& folder, const fs::path& data, std::vector<PackRoot>& roots)
{
    std::error_code failed;
    PackRoot root{RootName(folder, data), {}};
    for (const fs::directory_entry& file : fs::directory_iterator(folder, failed))
    {
        if (!file.is_regular_file())
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        root.entries.push_back({file.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}});
        if (!in.good() && !in.eof())
            return std::fprintf(stderr, "packbuilder: cannot read %s\n", file.path().c_str()), false;
    }
    if (failed)
        return std::fprintf(stderr, "packbuilder: cannot list %s\n", folder.c_str()), false;
    if (!root.entries.empty())
        roots.push_back(std::move(root));
    return true;
}

bool ReadAllRoots(const fs::path& data, std::vector<PackRoot>& roots)
{
    std::error_code failed;
    for (fs::recursive_directory_iterator it(data, failed), end; !failed && it != end; it.increment(failed))
        if (it->is_directory() && !ReadRoot(it->path(), data, roots))
            return false;
    if (failed)
        return std::fprintf(stderr, "packbuilder: cannot list %s\n", data.c_str()), false;
    return true;
}
}

int main(int argc, char** argv)
{
    int status = 0;
    if (!ToolOptions::Check(argc, argv, kUsage, {"-z"}, status))
        return status;
    const bool compress = argc > 1 && std::strcmp(argv[1], "-z") == 0;
    const int first = compress ? 2 : 1;
    if (argc - first < 2)
    {
        std::fputs(kUsage, stderr);
        return ToolOptions::kUsageError;
    }
    const fs::path data = argv[first + 1];
    std::vector<PackRoot> roots;
    bool read = true;
    if (argc - first == 2)
        read = ReadAllRoots(data, roots);
    for (int i = first + 2; i < argc && read; ++i)
        read = ReadRoot(data / argv[i], data, roots);
    if (!read)
        return 1;

    FileIO::Init(new HostFileSystem);
    std::string error;
    const bool written = WritePack(argv[first], roots, compress, error);
    FileIO::Cleanup();
    if (!written)
    {
        std::fprintf(stderr, "packbuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
