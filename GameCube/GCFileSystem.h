#pragma once
// The read-only disc as the engine's file system. Reads go through one shared 4 KB block, so
// small sequential reads cost one disc access per block; a lock keeps the block and the path
// conversion buffer safe while the main thread and the resource worker both read.

#include <mutex>

#include "Common/base/FileIO.h"
#include "Console/DVD.h"

class GCFileSystem : public FileSystem
{
public:
    static constexpr u32 kBlockSize = 4096;
    static constexpr u32 kReadBufferSize = kBlockSize + 32;

    GCFileSystem();
    ~GCFileSystem() override;

    FSRESULT Initialize() override;
    FSRESULT GetAlignments(const char* path, unsigned long& a, unsigned long& b, unsigned long& c) override;
    FSRESULT Open(const char* path, unsigned long flags, long& handle, unsigned long* size) override;
    FSRESULT Close(long handle) override;
    FSRESULT Read(long handle, void* buffer, int count) override;
    FSRESULT Write(long handle, const void* data, int count) override;
    // Origin 0: from the start, 1: from the position, 2: offset bytes before the end. A position
    // before the start, or past the end of the file, is refused and the position stays.
    FSRESULT Seek(long handle, int offset, int origin) override;
    FSRESULT SeekAndRead(long handle, unsigned long offset, void* buffer, int count) override;
    FSRESULT SeekAndWrite(long handle, unsigned long offset, const void* data, int count) override;
    FSRESULT Size(const char* path, unsigned long& size) override;
    FSRESULT LogOutput(const char* text) override;
    bool EnumFiles(const char* path, bool recurse, FileEnumCallback callback, void* data, bool directories) override;
    FSRESULT FixupFilename(char* out, const char* in) override;
    FSRESULT AllocFileBuffer(long handle, unsigned long size, void*& buffer) override;

    // The disc form of path ('\' becomes '/') in a shared buffer of 260 characters, valid until
    // the next conversion; null for a null path or one longer than 259 characters. Callers hold
    // sm_Lock while they use the result.
    static const char* GetValidFilename(const char* path);

    // An open file.
    struct OpenFile
    {
        u32 m_nEntry;
        u32 m_nPosition;
        u32 m_nLength;
        DVDFileInfo m_Info;
    };

    static u8* sm_ReadBuffer;
    static OpenFile* sm_ReadBufferFile;
    static s32 sm_nReadBufferOffset;
    static std::mutex sm_Lock;

private:
    // Makes the shared block belong to no file. Called with sm_Lock held.
    static void ReleaseReadBuffer();
    // Loads the block at blockStart of file into the shared buffer. Called with sm_Lock held.
    static bool LoadBlock(OpenFile& file, u32 blockStart, u32 available);
    // The entry number of path, or -1.
    static s32 EntryOf(const char* path);

    u8 m_bInitialised;
};

// A new disc file system; the shared read buffer is made with the first one.
FileSystem* CreateGCFileSystem();
