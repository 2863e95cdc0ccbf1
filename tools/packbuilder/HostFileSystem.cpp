/*
 * Serves the engine's file calls from host files through POSIX descriptors. Paths go through
 * HostPath, and handles are descriptors shifted by one. Writes go through WriteAll at explicit
 * offsets, so a write at the current position must move that position itself afterwards. Listing,
 * buffer allocation and name fixing do nothing beyond returning success or false.
 */
#include "tools/packbuilder/HostFileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Handles are descriptors plus one, so that no open file has the handle 0.
int Descriptor(long handle)
{
    // Undoes Open's shift: handle 4 is descriptor 3.
    return int(handle - 1);
}

// The engine joins folders with '\\' (a pack named by a resource configuration, for one): the
// host's separator stands for it.
std::string HostPath(const char* path)
{
    std::string host(path);
    for (char& c : host)
        if (c == '\\')
            c = '/';
    return host;
}

// Writes count bytes at offset, looping because pwrite may write fewer bytes than asked. A zero or
// negative return stops the loop with false, so a stalled write does not spin. A count of 0 writes
// nothing and succeeds.
bool WriteAll(int fd, const void* data, int count, off_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (count > 0)
    {
        const ssize_t n = pwrite(fd, bytes, size_t(count), offset);
        if (n <= 0)
            return false;
        bytes += n;
        offset += n;
        count -= int(n);
    }
    return true;
}
}

FSRESULT HostFileSystem::Initialize()
{
    return FS_OK;
}

FSRESULT HostFileSystem::GetAlignments(const char*, unsigned long& a, unsigned long& b, unsigned long& c)
{
    a = b = c = 1;
    return FS_OK;
}

FSRESULT HostFileSystem::Open(const char* path, unsigned long flags, long& handle, unsigned long* size)
{
    if (!path || !*path)
        return FS_E_INVALIDARG;
    const std::string host = HostPath(path);
    // Either of the low two flag bits opens the file for writing; other flags alone open it
    // read-only.
    const int fd = (flags & 3) ? open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644) : open(host.c_str(), O_RDONLY);
    if (fd < 0)
        return FS_E_FAIL;
    struct stat info;
    if (size)
        *size = fstat(fd, &info) == 0 ? (unsigned long)info.st_size : 0;
    handle = fd + 1;
    return FS_OK;
}

FSRESULT HostFileSystem::Close(long handle)
{
    return close(Descriptor(handle)) == 0 ? FS_OK : FS_E_FAIL;
}

FSRESULT HostFileSystem::Read(long handle, void* buffer, int count)
{
    if (count < 0)
        return FS_E_INVALIDARG;
    const ssize_t n = read(Descriptor(handle), buffer, size_t(count));
    // The result is the number of bytes read, 0 at the end of the file.
    return n < 0 ? FS_E_FAIL : FSRESULT(n);
}

FSRESULT HostFileSystem::Write(long handle, const void* data, int count)
{
    // pwrite leaves the descriptor's position alone, so Write reads the position first and then
    // sets it past the written bytes itself.
    const off_t at = lseek(Descriptor(handle), 0, SEEK_CUR);
    if (at < 0 || !WriteAll(Descriptor(handle), data, count, at))
        return FS_E_FAIL;
    return lseek(Descriptor(handle), at + count, SEEK_SET) < 0 ? FS_E_FAIL : FS_OK;
}

FSRESULT HostFileSystem::Seek(long handle, int offset, int origin)
{
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    // Origin 2 counts the offset back from the end: offset 4 seeks to four bytes before it.
    return lseek(Descriptor(handle), origin == 2 ? -offset : offset, whence) < 0 ? FS_E_FAIL : FS_OK;
}

FSRESULT HostFileSystem::SeekAndRead(long handle, unsigned long offset, void* buffer, int count)
{
    if (count < 0)
        return FS_E_INVALIDARG;
    const ssize_t n = pread(Descriptor(handle), buffer, size_t(count), off_t(offset));
    return n < 0 ? FS_E_FAIL : FSRESULT(n);
}

FSRESULT HostFileSystem::SeekAndWrite(long handle, unsigned long offset, const void* data, int count)
{
    return WriteAll(Descriptor(handle), data, count, off_t(offset)) ? FS_OK : FS_E_FAIL;
}

FSRESULT HostFileSystem::Size(const char* path, unsigned long& size)
{
    struct stat info;
    if (!path || stat(HostPath(path).c_str(), &info) != 0)
        return FS_E_FAIL;
    size = (unsigned long)info.st_size;
    return FS_OK;
}

FSRESULT HostFileSystem::LogOutput(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    return FS_OK;
}

bool HostFileSystem::EnumFiles(const char*, bool, FileEnumCallback, void*, bool)
{
    return false;
}

FSRESULT HostFileSystem::FixupFilename(char* out, const char* in)
{
    std::strcpy(out, in);
    return FS_OK;
}

FSRESULT HostFileSystem::AllocFileBuffer(long, unsigned long, void*& buffer)
{
    buffer = nullptr;
    return FS_OK;
}
