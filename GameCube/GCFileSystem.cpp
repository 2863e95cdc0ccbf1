/*
 * Serves the engine's file calls read-only from the disc through the DVD functions; handles are
 * OpenFile records cast to long. All reads share one block buffer, whose owner file and disc
 * offset live in statics. Read fills it one 4 KB block at a time through LoadBlock and copies out
 * of it, while Open and Close forget the cached block. sm_Lock guards that buffer, its owner and
 * offset, and the single conversion buffer of GetValidFilename.
 */
#include "GameCube/GCFileSystem.h"

#include <algorithm>
#include <cstring>

#include "Common/base/StringCompare.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Memory.h"
#include "Console/OS.h"

u8* GCFileSystem::sm_ReadBuffer = nullptr;
GCFileSystem::OpenFile* GCFileSystem::sm_ReadBufferFile = nullptr;
s32 GCFileSystem::sm_nReadBufferOffset = -1;
std::mutex GCFileSystem::sm_Lock;

namespace
{
GCFileSystem::OpenFile* FileOf(long handle)
{
    return reinterpret_cast<GCFileSystem::OpenFile*>(handle);
}

// The shared block, made when the first file system is created or a read finds it gone.
bool EnsureReadBuffer()
{
    if (!GCFileSystem::sm_ReadBuffer)
        GCFileSystem::sm_ReadBuffer = static_cast<u8*>(S_Mem::Alloc(GCFileSystem::kReadBufferSize, false));
    return GCFileSystem::sm_ReadBuffer != nullptr;
}
}

FileSystem* CreateGCFileSystem()
{
    {
        std::lock_guard<std::mutex> lock(GCFileSystem::sm_Lock);
        // A failed allocation is not fatal here, because Read tries again through
        // EnsureReadBuffer.
        EnsureReadBuffer();
    }
    return new GCFileSystem;
}

GCFileSystem::GCFileSystem() : m_bInitialised(0)
{
}

GCFileSystem::~GCFileSystem()
{
    std::lock_guard<std::mutex> lock(sm_Lock);
    // The block is shared, so freeing it affects every instance; the next Read makes it again.
    S_Mem::Free(sm_ReadBuffer);
    sm_ReadBuffer = nullptr;
    ReleaseReadBuffer();
}

FSRESULT GCFileSystem::Initialize()
{
    m_bInitialised = 1;
    return FS_OK;
}

FSRESULT GCFileSystem::GetAlignments(const char*, unsigned long& a, unsigned long& b, unsigned long& c)
{
    a = 32;
    b = 4;
    c = 32;
    return FS_OK;
}

const char* GCFileSystem::GetValidFilename(const char* path)
{
    static char s_converted[kMaxPath];
    // A path of 260 characters or more leaves no room for the terminator and gives null.
    if (!path || std::strlen(path) >= sizeof s_converted)
        return nullptr;
    char* out = s_converted;
    for (; *path; ++path)
        *out++ = *path == '\\' ? '/' : *path;
    *out = 0;
    return s_converted;
}

s32 GCFileSystem::EntryOf(const char* path)
{
    // The lock spans both the conversion and the lookup, because the converted text sits in the
    // shared buffer.
    std::lock_guard<std::mutex> lock(sm_Lock);
    const char* converted = GetValidFilename(path);
    return converted ? DVDConvertPathToEntrynum(converted) : -1;
}

void GCFileSystem::ReleaseReadBuffer()
{
    sm_ReadBufferFile = nullptr;
    sm_nReadBufferOffset = -1;
}

FSRESULT GCFileSystem::Open(const char* path, unsigned long flags, long& handle, unsigned long* size)
{
    if (!path || !*path || (flags & FS_OPEN_INVALID))
        return FS_E_INVALIDARG;
    const s32 entry = EntryOf(path);
    if (entry < 0)
        return FS_E_FAIL;
    OpenFile* file = static_cast<OpenFile*>(S_Mem::Alloc(sizeof(OpenFile), true));
    if (!file)
        return FS_E_FAIL;
    if (!DVDFastOpen(entry, &file->m_Info))
    {
        S_Mem::Free(file);
        return FS_E_FAIL;
    }
    file->m_nEntry = u32(entry);
    file->m_nPosition = 0;
    file->m_nLength = file->m_Info.length;
    {
        std::lock_guard<std::mutex> lock(sm_Lock);
        // A new OpenFile can reuse the address of one closed earlier, and the cached block is
        // matched by address. Forgetting the block here keeps a new file from reading another
        // file's data; Close does the same before its free.
        ReleaseReadBuffer();
    }
    handle = reinterpret_cast<long>(file);
    if (size)
        *size = file->m_nLength;
    return FS_OK;
}

FSRESULT GCFileSystem::Close(long handle)
{
    OpenFile* file = FileOf(handle);
    if (!file)
        return FS_E_INVALIDARG;
    // The record is freed whether or not DVDClose succeeds.
    const bool closed = DVDClose(&file->m_Info);
    {
        std::lock_guard<std::mutex> lock(sm_Lock);
        ReleaseReadBuffer();
    }
    S_Mem::Free(file);
    return closed ? FS_OK : FS_E_FAIL;
}

bool GCFileSystem::LoadBlock(OpenFile& file, u32 blockStart, u32 available)
{
    // Reads are rounded up to 32 bytes. For blockStart 4096 of a 5000-byte file, available is 904
    // and 928 bytes are asked for, but only 904 need arrive.
    const s32 rounded = s32((available + 31) & ~31u);
    const s32 got = DVDReadPrio(&file.m_Info, sm_ReadBuffer, rounded, s32(blockStart), DVD_PRIO_DEFAULT);
    if (got < s32(available))
    {
        sm_nReadBufferOffset = -1;
        return false;
    }
    sm_nReadBufferOffset = s32(blockStart);
    return true;
}

FSRESULT GCFileSystem::Read(long handle, void* buffer, int count)
{
    OpenFile* file = FileOf(handle);
    if (!file || count < 0 || (!buffer && count > 0))
        return FS_E_INVALIDARG;
    if (count == 0)
        return 0;
    std::lock_guard<std::mutex> lock(sm_Lock);
    if (!EnsureReadBuffer())
        return FS_E_FAIL;
    // A block of another file is of no use, so dropping the offset makes the first pass load.
    if (sm_ReadBufferFile != file)
    {
        sm_ReadBufferFile = file;
        sm_nReadBufferOffset = -1;
    }
    u8* out = static_cast<u8*>(buffer);
    u32 done = 0;
    // The loop stops at the end of the file, so the result can be below count. Example: from
    // position 4000, a count of 200 takes 96 bytes from block 0 and then 104 from block 4096.
    while (done < u32(count) && file->m_nPosition < file->m_nLength)
    {
        const u32 blockStart = file->m_nPosition & ~(kBlockSize - 1);
        const u32 available = std::min(file->m_nLength - blockStart, kBlockSize);
        // A failed load returns FS_E_FAIL even after earlier bytes were copied and the position
        // moved past them.
        if (sm_nReadBufferOffset != s32(blockStart) && !LoadBlock(*file, blockStart, available))
            return FS_E_FAIL;
        const u32 inBlock = file->m_nPosition - blockStart;
        const u32 n = std::min(available - inBlock, u32(count) - done);
        std::memcpy(out + done, sm_ReadBuffer + inBlock, n);
        file->m_nPosition += n;
        done += n;
    }
    return FSRESULT(done);
}

FSRESULT GCFileSystem::Write(long, const void*, int)
{
    return FS_E_ACCESSDENIED;
}

FSRESULT GCFileSystem::Seek(long handle, int offset, int origin)
{
    OpenFile* file = FileOf(handle);
    if (!file)
        return FS_E_INVALIDARG;
    s64 position;
    switch (origin)
    {
    case 0:
        position = offset;
        break;
    case 1:
        position = s64(file->m_nPosition) + offset;
        break;
    case 2:
        // Example: a length of 1000 and an offset of 10 give 990.
        position = s64(file->m_nLength) - offset;
        break;
    default:
        return FS_E_INVALIDARG;
    }
    if (position < 0)
        return FS_E_INVALIDARG;
    // The disc seek gets the position rounded down to 4 bytes (990 becomes 988), while m_nPosition
    // keeps the exact value that Read uses.
    if (position > s64(file->m_nLength) || DVDSeekPrio(&file->m_Info, s32(position & ~3), DVD_PRIO_DEFAULT) < 0)
        return FS_E_FAIL;
    file->m_nPosition = u32(position);
    return FS_OK;
}

FSRESULT GCFileSystem::SeekAndRead(long handle, unsigned long offset, void* buffer, int count)
{
    // Seek takes an int, so offsets past the largest int are refused.
    if (offset > 0x7FFFFFFFul)
        return FS_E_INVALIDARG;
    const FSRESULT sought = Seek(handle, int(offset), 0);
    return FS_FAILED(sought) ? sought : Read(handle, buffer, count);
}

FSRESULT GCFileSystem::SeekAndWrite(long, unsigned long, const void*, int)
{
    return FS_E_ACCESSDENIED;
}

FSRESULT GCFileSystem::Size(const char* path, unsigned long& size)
{
    if (!path || !*path)
        return FS_E_INVALIDARG;
    const s32 entry = EntryOf(path);
    DVDFileInfo info;
    if (entry < 0 || !DVDFastOpen(entry, &info))
        return FS_E_FAIL;
    size = info.length;
    DVDClose(&info);
    return FS_OK;
}

FSRESULT GCFileSystem::LogOutput(const char* text)
{
    OSReport("%s\n", text ? text : "");
    return FS_OK;
}

bool GCFileSystem::EnumFiles(const char* path, bool recurse, FileEnumCallback callback, void* data, bool directories)
{
    if (!callback)
        return false;
    char folder[kMaxPath];
    {
        // The folder is copied out under the lock, because the next conversion rewrites the shared
        // buffer, and the recursive call below makes one.
        std::lock_guard<std::mutex> lock(sm_Lock);
        const char* converted = GetValidFilename(path);
        if (!converted)
            return false;
        std::strcpy(folder, converted);
    }
    DVDDir dir;
    if (!DVDOpenDir(folder, &dir))
        return false;

    // The work buffer: the folder, '/', and the name of the entry at hand.
    char work[kMaxPath];
    std::size_t nameAt = std::strlen(folder);
    std::memcpy(work, folder, nameAt);
    if (nameAt == 0 || work[nameAt - 1] != '/')
        work[nameAt++] = '/';

    bool stopped = false;
    DVDDirEntry entry;
    while (!stopped && DVDReadDir(&dir, &entry))
    {
        if (!entry.isDir)
        {
            // Files are passed only when directories is false, with folder and name given apart;
            // vssver.scc is skipped in any case of letters.
            if (!directories && S_Gen::StriCmp(entry.name, "vssver.scc") != 0)
                stopped = callback(folder, entry.name, data);
            continue;
        }
        const std::size_t nameLength = std::strlen(entry.name);
        // The folder's own and parent entries would recurse without end, and names that cannot fit
        // in work with their terminator are skipped.
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0 ||
            nameAt + nameLength >= sizeof work)
            continue;
        std::memcpy(work + nameAt, entry.name, nameLength + 1);
        if (directories)
            stopped = callback(work, entry.name, data);
        // A callback that returns true stops this level and, through stopped, each level above it.
        if (recurse && !stopped)
            stopped = EnumFiles(work, recurse, callback, data, directories);
    }
    DVDCloseDir(&dir);
    // True only when a callback stopped the walk; a folder that cannot be opened also gives false.
    return stopped;
}

FSRESULT GCFileSystem::FixupFilename(char* out, const char* in)
{
    if (!out || !in)
        return FS_E_INVALIDARG;
    if (out != in)
        std::strcpy(out, in);
    return FS_OK;
}

FSRESULT GCFileSystem::AllocFileBuffer(long, unsigned long, void*& buffer)
{
    buffer = nullptr;
    return FS_OK;
}
