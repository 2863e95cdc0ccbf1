/*
 * Routes file queries through the one installed FileSystem and keeps name-sorted trees of a
 * folder's files. FileExists and FileSize give false and 0 when no file system is installed.
 * DirectoryFindFile tries the joined path, then walks subfolders depth first by calling itself
 * from an enumeration callback. DirectorySnapshot nodes form an unbalanced search tree keyed on
 * the file name with letter case ignored. Nodes come from S_Mem through placement new, so each is
 * destroyed explicitly and then freed.
 */
#include "Common/base/FileIO.h"

#include <cstring>
#include <new>

#include "Common/base/StringCompare.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Memory.h"

FileSystem* FileIO::pFileSystem = nullptr;

// The default refuses to map; file systems that can map a file override this.
FSRESULT FileSystem::Map(long, void*&, unsigned long&)
{
    return FS_E_NOTIMPL;
}

FSRESULT FileIO::Init(FileSystem* fileSystem)
{
    pFileSystem = fileSystem;
    // The pointer is stored before the check, so a null argument also uninstalls the previous one
    // (without deleting it).
    return fileSystem ? fileSystem->Initialize() : FS_E_INVALIDARG;
}

void FileIO::Cleanup()
{
    delete pFileSystem;
    pFileSystem = nullptr;
}

bool FileExists(const char* path)
{
    // Opened with no flags and no size request; the handle is closed only when the open succeeded.
    long handle = 0;
    if (!FileIO::pFileSystem || FS_FAILED(FileIO::pFileSystem->Open(path, 0, handle, nullptr)))
        return false;
    FileIO::pFileSystem->Close(handle);
    return true;
}

unsigned long FileSize(const char* path)
{
    unsigned long size = 0;
    // A failed query gives 0, the same as an empty file.
    if (!FileIO::pFileSystem || FS_FAILED(FileIO::pFileSystem->Size(path, size)))
        return 0;
    return size;
}

namespace
{
struct FindContext
{
    const char* name;
    // A reference, so a match found at any depth lands directly in the caller's pointer.
    char*& found;
};

// Called once per direct subfolder; returning true once the file is found stops the enumeration,
// which makes the search depth first.
bool FindInSubfolder(const char* folder, const char*, void* data)
{
    FindContext& context = *static_cast<FindContext*>(data);
    return DirectoryFindFile(folder, context.name, context.found);
}

char* CopyOf(const char* text)
{
    // The size includes the terminator. On a failed allocation the result is null, since
    // S_Mem::Copy ignores a null destination.
    const unsigned long size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(S_Mem::Alloc(size, false));
    S_Mem::Copy(copy, text, size);
    return copy;
}
}

bool DirectoryFindFile(const char* dir, const char* name, char*& found)
{
    // The folder, one separator and the name must leave room for a terminator inside kMaxPath.
    if (!dir || !name || !FileIO::pFileSystem || std::strlen(dir) + 1 + std::strlen(name) >= std::size_t(kMaxPath))
        return false;
    char joined[kMaxPath];
    ConcatenatePath(joined, dir, name);
    if (FileExists(joined))
    {
        found = CopyOf(joined);
        return found != nullptr;
    }
    FindContext context{name, found};
    // The enumeration is not recursive and lists folders only: deeper levels are reached through
    // FindInSubfolder.
    return FileIO::pFileSystem->EnumFiles(dir, false, FindInSubfolder, &context, true);
}

// The root's folder and name are both empty strings in the same buffer.
DirectorySnapshot::DirectorySnapshot() : mFile(mPath + 1), left(nullptr), right(nullptr), up(nullptr)
{
    mPath[0] = 0;
    mPath[1] = 0;
}

// Frees the nodes below this one leaf by leaf, without recursion: a tree built from a sorted
// listing is as deep as it has nodes.
DirectorySnapshot::~DirectorySnapshot()
{
    DirectorySnapshot* node = this;
    // Runs until the walk is back at this node and it has no children left.
    while (node != this || left || right)
    {
        if (node->left)
            node = node->left;
        else if (node->right)
            node = node->right;
        else
        {
            DirectorySnapshot* parent = node->up;
            (parent->left == node ? parent->left : parent->right) = nullptr;
            // The nested destructor finds no children, so its loop does not run.
            node->~DirectorySnapshot();
            S_Mem::Free(node);
            node = parent;
        }
    }
}

namespace
{
struct BuildContext
{
    DirectorySnapshot* root;
    FileEnumCallback filter;
    void* data;
};

bool AddToSnapshot(const char* path, const char* name, void* data)
{
    BuildContext& context = *static_cast<BuildContext*>(data);
    if (!context.filter || context.filter(path, name, context.data))
        context.root->AddFile(name, path);
    // Never stops the enumeration; names already in the tree are dropped by AddFile.
    return false;
}
}

void DirectorySnapshot::Build(DirectorySnapshot* root, const char* path, FileEnumCallback filter, void* data, bool recurse)
{
    if (!root || !path || !FileIO::pFileSystem)
        return;
    BuildContext context{root, filter, data};
    FileIO::pFileSystem->EnumFiles(path, recurse, AddToSnapshot, &context, false);
}

bool DirectorySnapshot::AddFile(const char* name, const char* path)
{
    const std::size_t pathLength = std::strlen(path);
    const std::size_t nameLength = std::strlen(name);
    // Folder, zero, name and zero must fit: folder "a\b" and name "c.txt" need 3+1+5+1 = 10 of the
    // 260 bytes.
    if (pathLength + 1 + nameLength + 1 > std::size_t(kPathSize))
        return false;
    DirectorySnapshot* parent = this;
    DirectorySnapshot** link = nullptr;
    while (true)
    {
        // Names that differ only in case compare equal, so "A.txt" is refused once "a.txt" is in.
        const int order = S_Gen::StriCmp(name, parent->mFile);
        if (order == 0)
            return false;
        link = order > 0 ? &parent->right : &parent->left;
        if (!*link)
            break;
        parent = *link;
    }
    void* block = S_Mem::Alloc(sizeof(DirectorySnapshot), false);
    if (!block)
        return false;
    // The block is not zeroed; the constructor sets the links to null.
    DirectorySnapshot* node = new (block) DirectorySnapshot;
    std::memcpy(node->mPath, path, pathLength + 1);
    // The constructor pointed mFile at mPath+1; it is moved to just after the copied folder.
    node->mFile = node->mPath + pathLength + 1;
    std::memcpy(node->mFile, name, nameLength + 1);
    // The parent link lets the root's destructor climb back up.
    node->up = parent;
    *link = node;
    return true;
}

DirectorySnapshot* DirectorySnapshot::FindFile(const char* name) const
{
    const DirectorySnapshot* node = this;
    while (node)
    {
        const int order = S_Gen::StriCmp(name, node->mFile);
        if (order == 0)
            return const_cast<DirectorySnapshot*>(node);
        // Greater names go right, as in AddFile.
        node = order > 0 ? node->right : node->left;
    }
    return nullptr;
}

void DirectorySnapshot::GetPathAndFile(char* out) const
{
    ConcatenatePath(out, mPath, mFile);
}
