#pragma once
// ResourceFile: an open resource pack (chunk "RSRC", version 4). A pack holds named roots, each
// a folder of the data with a directory of entries: front-coded names in ascending byte order,
// each with the location and size of its bytes. Payloads are read through a second stream on the
// same file, so directory reading and loading never disturb each other's position.
//
// A pack is checked when it opens: the file must be as long as its chunk says, and every root
// record and directory must lie inside the file and decode within bounds, or the pack is refused
// and mounts nothing.

#include "Common/base/Archive.h"
#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/base/HeapObject.h"

class ArchiveStream;

struct ResourceFileRootDesc : public HeapObject
{
    ~ResourceFileRootDesc() { S_Mem::Free(m_pszRoot); }

    char* m_pszRoot = nullptr;
    u32 m_dwTrieOffset = 0; // file position of the root's directory
};

class ResourceFile : public HeapObject
{
public:
    enum : u32
    {
        Compressed = 0x1, // every payload is a zlib stream
    };
    static constexpr int kMaxName = kMaxPath - 1;

    ResourceFile();
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    // Opens and checks the pack; false (with the reason in the log) leaves it closed.
    bool Open(const char* pszFileName);
    void Close();
    bool IsOpen() const { return m_pArchiveStream != nullptr; }
    // The path the pack was opened by, as the log names it.
    const char* Name() const { return m_acName; }

    int NumRoots() const { return m_apRootDesc.Count(); }
    const char* GetRoot(int i) const { return m_apRootDesc[i]->m_pszRoot; }
    // Starts reading root i's directory from its first entry.
    bool BeginFileEnumeration(int iRoot);
    // The next entry of the directory; false at its end (or on data that does not decode).
    bool NextFile(char* pszName, u32& dwLocation, u32& dwSize);
    ArchiveStream* GetArchiveStream() const { return m_pArchiveStream; }
    bool IsCompressed() const { return m_Flags.TestFlags(Compressed) != 0; }

    Archive m_Archive;
    ArchiveStream* m_pArchiveStream;
    Flags m_Flags;
    int m_nCurNameLength;
    ReAllocArray<char*> m_apszExt; // heap strings
    ReAllocPtrArray<ResourceFileRootDesc> m_apRootDesc;

private:
    bool ReadRoots();
    bool CheckDirectories();
    bool AppendExtension(char* pszName, int iExt);
    bool ReadExtension();
    void FreeExtensions();
    bool Bad();

    u32 m_dwFileSize;
    char m_acName[kMaxPath];
    char m_acStem[kMaxPath]; // the current name stem during enumeration
    bool m_bBad;             // the directory being read does not decode
};
