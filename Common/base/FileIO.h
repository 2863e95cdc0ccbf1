#pragma once
// The abstract file system every file access of the engine goes through, and FileIO, which holds
// the one installed at start-up. Result codes are 32-bit, negative for failure.

#include "Common/base/Types.h"

typedef s32 FSRESULT;

enum : FSRESULT
{
    FS_OK = 0,
    FS_E_INVALIDARG = s32(0x80070057),
    FS_E_FAIL = s32(0x80004005),
    FS_E_ACCESSDENIED = s32(0x80070005),
    FS_E_NOTIMPL = s32(0x80000001),
};

inline bool FS_FAILED(FSRESULT result)
{
    return result < 0;
}

// Open flag that asks for a mode the read-only disc refuses.
constexpr unsigned long FS_OPEN_INVALID = 4;

typedef bool (*FileEnumCallback)(const char* path, const char* name, void* data);

class FileSystem
{
public:
    virtual ~FileSystem() = default;
    virtual FSRESULT Initialize() = 0;
    virtual FSRESULT GetAlignments(const char* path, unsigned long& a, unsigned long& b, unsigned long& c) = 0;
    virtual FSRESULT Open(const char* path, unsigned long flags, long& handle, unsigned long* size) = 0;
    virtual FSRESULT Close(long handle) = 0;
    virtual FSRESULT Map(long handle, void*& data, unsigned long& size);
    // Reads count bytes from the current position. Reading stops at the end of the file: the
    // result is the number of bytes read (short near the end, 0 at or past it), or a failure code.
    virtual FSRESULT Read(long handle, void* buffer, int count) = 0;
    virtual FSRESULT Write(long handle, const void* data, int count) = 0;
    virtual FSRESULT Seek(long handle, int offset, int origin) = 0;
    virtual FSRESULT SeekAndRead(long handle, unsigned long offset, void* buffer, int count) = 0;
    virtual FSRESULT SeekAndWrite(long handle, unsigned long offset, const void* data, int count) = 0;
    virtual FSRESULT Size(const char* path, unsigned long& size) = 0;
    virtual FSRESULT LogOutput(const char* text) = 0;
    // Calls back for each entry; a callback result of true stops it. Returns true when stopped.
    virtual bool EnumFiles(const char* path, bool recurse, FileEnumCallback callback, void* data, bool directories) = 0;
    virtual FSRESULT FixupFilename(char* out, const char* in) = 0;
    virtual FSRESULT AllocFileBuffer(long handle, unsigned long size, void*& buffer) = 0;
};

class FileIO
{
public:
    // Installs the file system (owned from now on) and initialises it.
    static FSRESULT Init(FileSystem* fileSystem);
    // Deletes the installed file system.
    static void Cleanup();

    static FileSystem* pFileSystem;
};

// Whether the installed file system can open path.
bool FileExists(const char* path);
// The size of the file at path; 0 when it cannot be found.
unsigned long FileSize(const char* path);
// Looks for name in dir, then depth first in dir's subfolders. On success found := the joined
// path (from S_Mem; the caller frees it) and the result is true.
bool DirectoryFindFile(const char* dir, const char* name, char*& found);

// A folder's files in a tree sorted by name (letter case ignored). The caller owns the root, a
// node with an empty name; the root frees every node added under it.
class DirectorySnapshot
{
public:
    static constexpr int kPathSize = 260;

    DirectorySnapshot();
    ~DirectorySnapshot();
    DirectorySnapshot(const DirectorySnapshot&) = delete;
    DirectorySnapshot& operator=(const DirectorySnapshot&) = delete;

    // Adds every file under path (and its subfolders when recurse) that filter accepts (every
    // file when filter is null).
    static void Build(DirectorySnapshot* root, const char* path, FileEnumCallback filter, void* data, bool recurse);
    // Adds a node for the file name in folder path; false when that name is already in the tree,
    // or folder and name do not fit the node's path buffer.
    bool AddFile(const char* name, const char* path);
    // The node of the file name, or null.
    DirectorySnapshot* FindFile(const char* name) const;
    // out := the node's folder, a backslash and its file name.
    void GetPathAndFile(char* out) const;

    char mPath[kPathSize]; // the folder, a zero, then the file name
    char* mFile;           // the file name inside mPath
    DirectorySnapshot* left;
    DirectorySnapshot* right;
    DirectorySnapshot* up;
};
