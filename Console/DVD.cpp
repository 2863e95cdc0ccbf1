/*
 * Indexes a host folder into one flat list of entries, with each folder's children kept in sorted
 * order, so that disc paths and entry numbers resolve without touching the host again. DVDSetRoot
 * builds a fresh index and swaps it in under s_lock. The path and folder-listing calls read that
 * list under the same lock. Open files are plain host descriptors read with pread, so reads need
 * no lock once the file is open.
 */
#include "Console/DVD.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// One indexed file or folder; parent and children are indices into s_entries, with -1 as the
// root's parent.
struct Entry
{
    std::string name;
    std::string hostPath; // canonical host path
    std::int32_t parent;
    bool isDir;
    std::vector<std::int32_t> children; // in listing order
};

// The disc index; entry 0 is the root folder. Guarded by s_lock, since the main thread and the
// resource worker both reach the disc.
std::mutex s_lock;
std::vector<Entry> s_entries;
// Atomic so it can be counted outside s_lock; rejected calls are never counted, but reads at or
// past the end are.
std::atomic<std::uint32_t> s_reads{0};

int CompareNoCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str());
}

// Names sort without regard to letter case; names equal that way keep a byte order, so the
// listing never depends on the host's directory order.
bool ListsBefore(const std::string& a, const std::string& b)
{
    const int order = CompareNoCase(a, b);
    // Example: "Data" and "data" compare equal without case, so byte order decides and "Data"
    // lists first.
    return order != 0 ? order < 0 : a < b;
}

// Needs root in canonical form without a trailing slash. Example: root "/disc" accepts "/disc/a"
// but rejects "/disc2/a", because the byte after the prefix is '2', not '/'.
bool Inside(const std::string& path, const std::string& root)
{
    if (root == "/")
        return true;
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

class IndexBuilder
{
public:
    explicit IndexBuilder(std::string root) : m_root(std::move(root)) {}

    // An empty result means the root could not be stat'ed, and DVDSetRoot takes that as failure.
    std::vector<Entry> Build()
    {
        struct stat info;
        if (stat(m_root.c_str(), &info) != 0)
            return {};
        m_entries.push_back(Entry{"", m_root, -1, true, {}});
        AddFolder(0, info);
        return std::move(m_entries);
    }

private:
    void AddFolder(std::int32_t folder, const struct stat& info)
    {
        // The folder's device and inode stay pushed while its subtree is walked, so a link back to
        // it or to any ancestor is refused. Because it is popped afterwards, a folder reached by
        // two non-nested paths is indexed under each.
        m_open.emplace_back(info.st_dev, info.st_ino);
        for (const std::string& name : SortedNames(m_entries[folder].hostPath))
            AddEntry(folder, name);
        m_open.pop_back();
    }

    static std::vector<std::string> SortedNames(const std::string& hostFolder)
    {
        std::vector<std::string> names;
        // An unreadable folder yields no names and stays in the index as an empty folder.
        if (DIR* dir = opendir(hostFolder.c_str()))
        {
            while (const dirent* entry = readdir(dir))
            {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end(), ListsBefore);
        return names;
    }

    // Indexes one folder entry. Symbolic links count only when they lead to a place inside the
    // disc; a folder already open further up (a link loop) is left out.
    void AddEntry(std::int32_t folder, const std::string& name)
    {
        std::string hostPath = m_entries[folder].hostPath + "/" + name;
        char real[PATH_MAX];
        // The resolved path is what gets stored, so every child path is built from a canonical
        // parent.
        if (!realpath(hostPath.c_str(), real) || !Inside(real, m_root))
            return;
        struct stat info;
        if (stat(real, &info) != 0)
            return;
        const bool isDir = S_ISDIR(info.st_mode);
        // Devices, sockets, pipes and the like are left out.
        if (!isDir && !S_ISREG(info.st_mode))
            return;
        if (isDir && std::find(m_open.begin(), m_open.end(), std::make_pair(info.st_dev, info.st_ino)) != m_open.end())
            return;
        // Entries are reached by index rather than by reference, because push_back may reallocate
        // m_entries.
        const std::int32_t index = std::int32_t(m_entries.size());
        m_entries.push_back(Entry{name, real, folder, isDir, {}});
        m_entries[folder].children.push_back(index);
        if (isDir)
            AddFolder(index, info);
    }

    std::string m_root;
    std::vector<Entry> m_entries;
    std::vector<std::pair<dev_t, ino_t>> m_open; // folders being indexed, root first
};

// Resolves a disc path from the root; "." stays, ".." goes up but never above the root.
std::int32_t Find(const char* path)
{
    // The caller must hold s_lock. A leading or repeated '/' yields empty parts that are skipped,
    // so "/a" equals "a". Example: "a/../b" goes to a, back to the root, then to b.
    if (!path || s_entries.empty())
        return -1;
    std::int32_t current = 0;
    while (*path)
    {
        const char* end = std::strchr(path, '/');
        const std::string part = end ? std::string(path, end) : std::string(path);
        path = end ? end + 1 : path + part.size();
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // ".." at the root fails instead of staying at the root.
            if (current == 0)
                return -1;
            current = s_entries[current].parent;
            continue;
        }
        const Entry& folder = s_entries[current];
        // A name after a file, as in "file/x", finds nothing.
        if (!folder.isDir)
            return -1;
        const auto child = std::find_if(folder.children.begin(), folder.children.end(),
                                        [&](std::int32_t c) { return CompareNoCase(s_entries[c].name, part) == 0; });
        if (child == folder.children.end())
            return -1;
        current = *child;
    }
    return current;
}

bool IsOpen(const DVDFileInfo* file)
{
    return file && file->hostFile >= 0;
}
}

bool DVDSetRoot(const char* hostFolder)
{
    char real[PATH_MAX];
    std::vector<Entry> entries;
    // The tree is walked without the lock, so the other thread waits only for the swap. A failed
    // call still replaces the old index with an empty one.
    if (hostFolder && realpath(hostFolder, real))
        entries = IndexBuilder(real).Build();
    const bool ok = !entries.empty() && entries[0].isDir;
    std::lock_guard<std::mutex> lock(s_lock);
    s_entries = ok ? std::move(entries) : std::vector<Entry>();
    return ok;
}

std::uint32_t DVDGetReadCount()
{
    return s_reads.load();
}

std::int32_t DVDConvertPathToEntrynum(const char* path)
{
    std::lock_guard<std::mutex> lock(s_lock);
    return Find(path);
}

bool DVDFastOpen(std::int32_t entryNum, DVDFileInfo* file)
{
    if (!file)
        return false;
    // Marked closed first, so every failure below leaves the file reading as closed.
    file->hostFile = -1;
    std::string hostPath;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (entryNum < 0 || std::size_t(entryNum) >= s_entries.size() || s_entries[entryNum].isDir)
            return false;
        hostPath = s_entries[entryNum].hostPath;
    }
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // Sizes past INT32_MAX are refused, since offsets and results are 32-bit signed.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || std::uint64_t(info.st_size) > INT32_MAX)
    {
        if (fd >= 0)
            close(fd);
        return false;
    }
    file->entryNum = entryNum;
    file->length = std::uint32_t(info.st_size);
    file->hostFile = fd;
    return true;
}

std::int32_t DVDReadPrio(DVDFileInfo* file, void* buffer, std::int32_t length, std::int32_t offset, std::int32_t)
{
    if (!IsOpen(file) || !buffer || reinterpret_cast<std::uintptr_t>(buffer) % 32 != 0 || length < 0 ||
        length % 32 != 0 || offset < 0 || offset % 4 != 0)
        return DVD_RESULT_FATAL_ERROR;
    ++s_reads;
    // Example: a 100-byte file read at offset 64 with length 64 gives wanted = min(64, 100 - 64) =
    // 36.
    if (std::uint32_t(offset) >= file->length)
        return 0;
    const std::int32_t wanted = std::int32_t(std::min<std::uint32_t>(std::uint32_t(length), file->length - offset));
    std::int32_t done = 0;
    // pread may return fewer bytes than asked or be interrupted, so the loop retries until wanted
    // is reached.
    while (done < wanted)
    {
        const ssize_t n = pread(file->hostFile, static_cast<char*>(buffer) + done, std::size_t(wanted - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return DVD_RESULT_FATAL_ERROR;
        if (n == 0)
            break; // the host file shrank since it was opened
        done += std::int32_t(n);
    }
    return done;
}

std::int32_t DVDSeekPrio(DVDFileInfo* file, std::int32_t offset, std::int32_t)
{
    // Only checks the offset; no position is kept, since every read carries its own offset.
    if (!IsOpen(file) || offset < 0 || offset % 4 != 0 || std::uint32_t(offset) > file->length)
        return DVD_RESULT_FATAL_ERROR;
    return 0;
}

bool DVDClose(DVDFileInfo* file)
{
    if (!IsOpen(file))
        return false;
    const bool ok = close(file->hostFile) == 0;
    file->hostFile = -1;
    return ok;
}

bool DVDOpenDir(const char* path, DVDDir* dir)
{
    if (!dir)
        return false;
    std::lock_guard<std::mutex> lock(s_lock);
    const std::int32_t entry = Find(path);
    if (entry < 0 || !s_entries[entry].isDir)
        return false;
    dir->entryNum = entry;
    dir->next = 0;
    return true;
}

bool DVDReadDir(DVDDir* dir, DVDDirEntry* entry)
{
    if (!dir || !entry)
        return false;
    std::lock_guard<std::mutex> lock(s_lock);
    if (dir->entryNum < 0 || std::size_t(dir->entryNum) >= s_entries.size())
        return false;
    const std::vector<std::int32_t>& children = s_entries[dir->entryNum].children;
    if (dir->next >= children.size())
        return false;
    const Entry& child = s_entries[children[dir->next]];
    // The name points into the index's string, so DVDSetRoot invalidates it.
    entry->entryNum = children[dir->next++];
    entry->isDir = child.isDir;
    entry->name = child.name.c_str();
    return true;
}

bool DVDCloseDir(DVDDir* dir)
{
    // A listing holds only indices, so there is nothing to release.
    return dir != nullptr;
}
